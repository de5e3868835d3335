#include "download/DownloaderIII.h"

#include "download/CRtmpDelegate.h"
#include "download/HttpTransfer.h"
#include "download/NetworkRequests.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <utility>

namespace {

// How much of the body the network layer may hold for a probe, which skips it.
constexpr qint64 ProbeBufferSize = 256 * 1024;

} // namespace

DownloaderIII::DownloaderIII(QObject* parent)
    : QObject(parent)
    , m_rtmp(new CRtmpDelegate(this))
    , m_http(new HttpTransfer(Timing, this))
    , m_probeTimer(new QTimer(this))
{
    m_probeTimer->setSingleShot(true);
    connect(m_probeTimer, &QTimer::timeout, this, &DownloaderIII::probeGivenUp);
    connect(m_http, &HttpTransfer::progress, this, &DownloaderIII::httpProgress);
    connect(m_http, &HttpTransfer::retryWaiting, this, &DownloaderIII::DownloadRetrying);
    connect(m_http, &HttpTransfer::completed, this, [this](qint64 size) {
        m_saved = m_http->savedPath();
        emit DownloadComplete(ByteCount::fromWhole(size));
    });
    connect(m_http, &HttpTransfer::failed, this, &DownloaderIII::fail);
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
    // The HTTP transfer keeps its partial file for a resume: nothing is under the target's name.
    delete m_http;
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
    m_saved.clear();
    m_fileSize = {};
    m_url = sURL;
    Cancelled = false;
    IsRtmp = !sRtmpPlayPath.isEmpty();
    Speed = 0;
    m_received = {};
    m_failed = false;
    m_startTick = m_latestTick = TickCount();
    if (IsRtmp) {
        beginRtmp(sRtmpPlayPath);
        return;
    }
    const QUrl url(m_url, QUrl::StrictMode);
    if (!checkAddress(url))
        return;
    if (QFileInfo(m_filename).isDir()) {
        fail(QStringLiteral("Cannot create the file \"%1\": it is a folder").arg(m_filename));
        return;
    }
    m_http->setConnections(Connections);
    m_http->start(url, m_filename, RequestHeaders, ReplacesTarget);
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
    m_failed = false;
    m_startTick = m_latestTick = TickCount();
    if (!RtmpPlayPath.isEmpty()) {
        m_fileSize = m_rtmp->GetURLFileSize();
        QPointer<DownloaderIII> self(this);
        emit DownloadProgress(m_fileSize);
        if (self)
            emit ProbeEnded();
        return;
    }
    const QUrl url(m_url, QUrl::StrictMode);
    if (checkAddress(url))
        startProbe(NetworkRequests::forFile(url, RequestHeaders));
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
    if (!m_probe) {
        m_http->stop();
        m_received = ByteCount::fromWhole(m_http->bytesInFile());
    }
    dropReply();
    dropFiles();
    QPointer<DownloaderIII> self(this);
    emit DownloadCancelled(m_received);
    if (self && m_probe)
        emit ProbeEnded();
    return true;
}

bool DownloaderIII::createEmptyTarget()
{
    // A file that is there already stays as it is: it may be the user's.
    if (QFileInfo::exists(m_filename) && !QFileInfo(m_filename).isDir())
        return true;
    QFile target(m_filename);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("Cannot create the file \"%1\": %2").arg(m_filename, target.errorString()));
        return false;
    }
    target.close();
    RememberOwnFile(m_filename);
    return true;
}

bool DownloaderIII::checkAddress(const QUrl& url)
{
    QString why = NetworkRequests::refusal(url);
    if (why.isEmpty())
        return true;
    if (url.scheme().startsWith(u"rtmp", Qt::CaseInsensitive))
        why += QStringLiteral(" (an RTMP stream needs a play path)");
    fail(why);
    return false;
}

void DownloaderIII::startProbe(const QNetworkRequest& request)
{
    m_asking = NetworkAccess::program().get(request, this, [this](QNetworkReply* reply) {
        m_asking = 0;
        m_reply = reply;
        m_reply->setParent(this); // the probe's read is its own, found and gone with it
        m_reply->setReadBufferSize(ProbeBufferSize);
        connect(m_reply, &QNetworkReply::readyRead, this, &DownloaderIII::probeRead);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &DownloaderIII::probeProgress);
        connect(m_reply, &QNetworkReply::finished, this, &DownloaderIII::probeFinished);
        // A silent or stalling server, or one that never states a size, does not hold it
        // longer; the wait for the host's turn does not count.
        m_probeTimer->start(Timing.stallMs);
    });
    if (m_reply)
        m_asking = 0; // sent within the call
}

void DownloaderIII::probeRead()
{
    if (m_reply)
        m_reply->skip(m_reply->bytesAvailable()); // only the size is wanted
}

void DownloaderIII::probeProgress(qint64 received, qint64 total)
{
    // An error's body or a redirect's is not the file.
    if (!m_reply || NetworkRequests::status(m_reply) >= 300)
        return;
    // An encoded body's length is not the file's: the size stays unknown, and the transfer
    // says why it cannot save it.
    if (!NetworkRequests::encodingProblem(m_reply).isEmpty()) {
        probeGivenUp();
        return;
    }
    // Without a stated length the reader's total is only what has come so far.
    if (!m_reply->header(QNetworkRequest::ContentLengthHeader).isValid())
        total = -1;
    m_received = ByteCount::fromWhole(received);
    updateSpeed(m_received);
    m_fileSize = ByteCount::fromWhole(total > 0 ? total : 0);
    QPointer<DownloaderIII> self(this);
    emit DownloadProgress(m_received);
    if (!self)
        return;
    if (total > 0) {
        dropReply();
        emit ProbeEnded();
    }
}

void DownloaderIII::probeFinished()
{
    if (!m_reply)
        return;
    if (const auto redirect = NetworkRequests::redirectOf(m_reply)) {
        if (!redirect->problem.isEmpty()) {
            fail(redirect->problem);
            return;
        }
        dropReply();
        startProbe(redirect->next);
        return;
    }
    const int status = NetworkRequests::status(m_reply);
    QString problem;
    if (status >= 400)
        problem = NetworkRequests::statusText(m_reply);
    else if (m_reply->error() != QNetworkReply::NoError)
        problem = m_reply->errorString();
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    dropReply();
    emit ProbeEnded(); // the size was never stated
}

void DownloaderIII::probeGivenUp()
{
    if (!m_reply)
        return;
    dropReply();
    m_fileSize = ByteCount::fromWhole(-1);
    QPointer<DownloaderIII> self(this);
    emit DownloadProgress(m_received);
    if (self)
        emit ProbeEnded();
}

void DownloaderIII::httpProgress(qint64 bytesInFile, qint64 total)
{
    m_received = ByteCount::fromWhole(bytesInFile);
    // The rate of this run: bytes a resume did not have to fetch do not count.
    updateSpeed(ByteCount::fromWhole(m_http->bytesFetched()));
    m_fileSize = ByteCount::fromWhole(total > 0 ? total : 0);
    emit DownloadProgress(m_received);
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
    m_rtmpPart->setPermissions(QFile::permissions(m_filename) | QFile::ReadOwner | QFile::WriteOwner);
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
    if (part.isEmpty()) {
        fail(QStringLiteral("Cannot move the download into \"%1\"").arg(m_filename));
        return;
    }
    const Landing landing = MoveIntoPlace(part, m_filename);
    if (!landing.problem.isEmpty()) {
        fail(landing.problem);
        return;
    }
    m_rtmpPart->setAutoRemove(false);
    m_rtmpPart.reset();
    m_saved = landing.path;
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
    QPointer<DownloaderIII> self(this);
    emit DownloadError(text);
    if (self && m_probe)
        emit ProbeEnded();
}

void DownloaderIII::dropReply()
{
    m_probeTimer->stop();
    NetworkAccess::program().cancel(std::exchange(m_asking, 0));
    NetworkRequests::drop(m_reply, this);
}

void DownloaderIII::dropFiles()
{
    m_rtmpPart.reset();
}
