#include "download/DownloaderIII.h"

#include "download/CRtmpDelegate.h"

#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTime>
#include <QUrl>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// How much of the body the network layer may hold before we take it, and the piece we
// write at a time: keeps memory flat (about 15 MiB in all) when the disk is slower than
// the network.
constexpr qint64 ReadBufferSize = 256 * 1024;

int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

DownloaderIII::DownloaderIII(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_rtmp(new CRtmpDelegate(this))
{
    connect(m_rtmp, &CRtmpDelegate::DownloadProgress, this, &DownloaderIII::rtmpProgress);
    connect(m_rtmp, &CRtmpDelegate::DownloadComplete, this, &DownloaderIII::rtmpComplete);
    connect(m_rtmp, &CRtmpDelegate::DownloadCancelled, this,
            [this](ByteCount kiloBytes) { emit DownloadCancelled(kiloBytes.times(1024)); });
    connect(m_rtmp, &CRtmpDelegate::DownloadError, this, &DownloaderIII::fail);
}

DownloaderIII::~DownloaderIII()
{
    // The tool goes first, so that nothing writes the part file while it is removed.
    delete m_rtmp;
    dropReply();
}

quint32 DownloaderIII::TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

QString DownloaderIII::ProbeKey()
{
    const QLocale locale = QLocale::system();
    // The long time format without its time zone: hours, minutes, seconds, day half.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    QString time = locale.toString(QTime::currentTime(), format.trimmed());
    time.remove(u':');
    return QStringLiteral("temp") + time;
}

void DownloaderIII::BeginDownload(const QString& sURL, const QString& sFileName, const QString& sRtmpPlayPath)
{
    dropReply();
    dropFiles();
    m_filename = sFileName;
    m_fileSize = {};
    m_url = sURL;
    Cancelled = false;
    IsRtmp = !sRtmpPlayPath.isEmpty();
    Speed = 0;
    m_received = {};
    m_expected = -1;
    m_failed = false;
    m_startTick = m_latestTick = TickCount();
    if (IsRtmp)
        beginRtmp(sRtmpPlayPath);
    else
        startRead(true);
}

void DownloaderIII::GetURLFileSize(const QString& sURL, const QString& RtmpPlayPath)
{
    dropReply();
    dropFiles();
    m_filename = ProbeKey();
    m_url = sURL;
    Cancelled = false;
    m_probe = true;
    m_received = {};
    m_expected = -1;
    m_failed = false;
    m_startTick = m_latestTick = TickCount();
    if (!RtmpPlayPath.isEmpty()) {
        m_fileSize = m_rtmp->GetURLFileSize();
        emit DownloadProgress(m_fileSize);
        return;
    }
    startRead(false);
}

bool DownloaderIII::CancelAllDownload(bool Abort)
{
    Aborted = Abort;
    Cancelled = true;
    if (IsRtmp && !m_probe) {
        m_rtmp->CancelDownload();
        dropFiles();
        return true;
    }
    dropReply();
    dropFiles();
    emit DownloadCancelled(m_received);
    return true;
}

bool DownloaderIII::createEmptyTarget()
{
    QFile target(m_filename);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("Cannot create the file \"%1\": %2").arg(m_filename, target.errorString()));
        return false;
    }
    return true;
}

bool DownloaderIII::startRead(bool toFile)
{
    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.isRelative() && scheme != u"http" && scheme != u"https") {
        fail(QStringLiteral("The address \"%1\" has the unsupported scheme \"%2\"%3")
                 .arg(m_url, scheme, scheme.startsWith(u"rtmp") ? QStringLiteral(" (an RTMP stream needs a play path)") : QString()));
        return false;
    }
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        fail(QStringLiteral("\"%1\" is not a valid address").arg(m_url));
        return false;
    }
    if (toFile) {
        if (!createEmptyTarget())
            return false;
        m_body = std::make_unique<QSaveFile>(m_filename);
        // Unbuffered: each piece goes straight to the disk, and a full disk says so at once.
        if (!m_body->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(QStringLiteral("Cannot write beside the file \"%1\": %2").arg(m_filename, m_body->errorString()));
            return false;
        }
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(ReadBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloaderIII::readyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &DownloaderIII::progress);
    connect(m_reply, &QNetworkReply::finished, this, &DownloaderIII::finished);
    return true;
}

void DownloaderIII::readyRead()
{
    if (!m_reply)
        return;
    // A probe only wants the size; an error page is not the resource.
    if (!m_body || httpStatus(m_reply) >= 400) {
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    // One buffer for the whole transfer: no allocation per piece.
    if (m_buffer.size() != ReadBufferSize)
        m_buffer.resize(ReadBufferSize);
    while (m_reply) {
        const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            return;
        errno = 0;
        if (m_body->write(m_buffer.constData(), n) != n) {
            // The file layer may lose the system's reason; "No space left on device" matters here.
            const int reason = errno;
            fail(QStringLiteral("Cannot write the file \"%1\": %2")
                     .arg(m_filename, reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : m_body->errorString()));
            return;
        }
    }
}

void DownloaderIII::progress(qint64 received, qint64 total)
{
    if (!m_reply || httpStatus(m_reply) >= 400)
        return;
    // Without a stated length the reader's total is only what has come so far.
    if (!m_reply->header(QNetworkRequest::ContentLengthHeader).isValid())
        total = -1;
    m_received = ByteCount::fromWhole(received);
    m_expected = total;
    updateSpeed(m_received);
    m_fileSize = ByteCount::fromWhole(total > 0 ? total : 0);
    QPointer<DownloaderIII> self(this);
    emit DownloadProgress(m_received);
    if (!self)
        return;
    if (m_probe && total > 0)
        dropReply();
}

void DownloaderIII::finished()
{
    if (!m_reply)
        return;
    readyRead();
    if (!m_reply)
        return; // the last data could not be written
    QNetworkReply* reply = m_reply;
    const int status = httpStatus(reply);
    QString problem;
    if (status >= 400)
        problem = QStringLiteral("The server answered %1 %2 for \"%3\"")
                      .arg(QString::number(status), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), m_url);
    else if (m_expected >= 0 && m_received != ByteCount::fromWhole(m_expected))
        problem = QStringLiteral("The server sent %1 of %2 bytes for \"%3\"")
                      .arg(QString::number(m_received.whole()), QString::number(m_expected), m_url);
    else if (reply->error() != QNetworkReply::NoError)
        problem = QStringLiteral("Reading \"%1\" failed: %2").arg(m_url, reply->errorString());
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    dropReply();
    if (m_probe)
        return; // the size was never stated; nothing more to report
    if (!m_body->commit()) {
        const QString why = m_body->errorString();
        fail(QStringLiteral("Cannot write the file \"%1\": %2").arg(m_filename, why));
        return;
    }
    m_body.reset();
    emit DownloadComplete(m_expected > 0 ? ByteCount::fromWhole(m_expected) : m_received);
}

void DownloaderIII::beginRtmp(const QString& playPath)
{
    if (!createEmptyTarget())
        return;
    m_rtmpPart = std::make_unique<QTemporaryFile>(m_filename + QStringLiteral(".XXXXXX.part"));
    if (!m_rtmpPart->open()) {
        fail(QStringLiteral("Cannot write beside the file \"%1\": %2").arg(m_filename, m_rtmpPart->errorString()));
        return;
    }
    m_rtmpPart->setPermissions(QFile::permissions(m_filename));
    m_rtmpPart->close();
    m_rtmp->BeginDownload(m_url, m_rtmpPart->fileName(), playPath);
}

void DownloaderIII::rtmpProgress(ByteCount kiloBytes)
{
    m_received = kiloBytes.times(1024);
    updateSpeed(m_received);
    emit DownloadProgress(m_received);
}

void DownloaderIII::rtmpComplete(ByteCount kiloBytes)
{
    const QString part = m_rtmpPart ? m_rtmpPart->fileName() : QString();
    if (part.isEmpty() || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_filename).constData()) != 0) {
        fail(QStringLiteral("Cannot move the download into \"%1\": %2").arg(m_filename, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_rtmpPart.reset();
    emit DownloadComplete(kiloBytes.times(1024));
}

void DownloaderIII::updateSpeed(ByteCount received)
{
    m_latestTick = TickCount();
    Speed = averageRate(received, m_latestTick - m_startTick, Speed);
}

void DownloaderIII::fail(const QString& text)
{
    m_failed = true;
    dropReply();
    dropFiles();
    emit DownloadError(text);
}

void DownloaderIII::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void DownloaderIII::dropFiles()
{
    if (m_body) {
        m_body->cancelWriting();
        m_body.reset();
    }
    m_rtmpPart.reset();
}
