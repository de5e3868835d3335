#include "download/stream/HlsSegmentFetcher.h"

#include "download/NetworkAccess.h"
#include "download/NetworkRequests.h"
#include "download/PartialFile.h"
#include "download/ResumeRules.h"
#include "download/TransferTiming.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>

#include <cerrno>
#include <utility>

namespace {

QString hashOf(const QUrl& uri, const HlsByteRange& range)
{
    const QByteArray text = uri.toEncoded() + ' ' + QByteArray::number(range.offset) + ' '
        + QByteArray::number(range.length);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16));
}

// The index of an equal entry in list, appended when missing.
template <typename T, typename Same>
int indexIn(QList<T>& list, const T& item, Same same)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (same(list[i], item))
            return int(i);
    }
    list.append(item);
    return int(list.size() - 1);
}

} // namespace

HlsSegmentFetcher::HlsSegmentFetcher(QString folder, StreamHeaders headers, QUrl cookieOrigin, int parallel, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_headers(std::move(headers))
    , m_cookieOrigin(std::move(cookieOrigin))
    , m_parallel(qMax(1, parallel))
    , m_stallMs(TransferTiming{}.stallMs)
    , m_network(NetworkAccess::program())
{
    QDir().mkpath(m_folder);
}

HlsSegmentFetcher::~HlsSegmentFetcher()
{
    stop();
}

const QStringList& HlsSegmentFetcher::segmentExtensions()
{
    // ffmpeg joins local segments only under the extensions it knows for them.
    static const QStringList Known{"ts", "m4s", "mp4", "aac", "m4a", "mp3", "ac3", "ec3", "vtt", "webm"};
    return Known;
}

QString HlsSegmentFetcher::segmentName(const HlsSegment& segment)
{
    QString extension = QFileInfo(segment.uri.path()).suffix().toLower();
    if (!segmentExtensions().contains(extension))
        extension = segment.section >= 0 ? QStringLiteral("m4s") : QStringLiteral("ts");
    return QStringLiteral("s%1.%2").arg(segment.sequence, 8, 10, QLatin1Char('0')).arg(extension);
}

QString HlsSegmentFetcher::keyName(const HlsKey& key)
{
    return QStringLiteral("k") + hashOf(key.uri, {}) + QStringLiteral(".key");
}

QString HlsSegmentFetcher::sectionName(const HlsSection& section)
{
    return QStringLiteral("i") + hashOf(section.uri, section.range) + QStringLiteral(".mp4");
}

bool HlsSegmentFetcher::isFetched(const HlsSegment& segment) const
{
    return m_whole.contains(segmentName(segment));
}

void HlsSegmentFetcher::add(const HlsMediaPlaylist& playlist)
{
    if (m_stopped)
        return;
    m_playlist.targetDuration = playlist.targetDuration;
    m_playlist.endList = playlist.endList;
    if (m_playlist.segments.isEmpty())
        m_playlist.mediaSequence = playlist.mediaSequence;
    for (HlsSegment segment : playlist.segments) {
        if (m_sequences.contains(segment.sequence))
            continue;
        m_sequences.insert(segment.sequence);
        if (segment.key >= 0) {
            const HlsKey& key = playlist.keys[segment.key];
            segment.key = indexIn(m_playlist.keys, key, [](const HlsKey& a, const HlsKey& b) {
                return a.uri == b.uri && a.iv == b.iv && a.method == b.method && a.keyFormat == b.keyFormat;
            });
            enqueue({key.uri, {}, keyName(key)});
        }
        if (segment.section >= 0) {
            const HlsSection& section = playlist.sections[segment.section];
            segment.section = indexIn(m_playlist.sections, section, [](const HlsSection& a, const HlsSection& b) {
                return a.uri == b.uri && a.range == b.range;
            });
            enqueue({section.uri, section.range, sectionName(section)});
        }
        m_playlist.segments.append(segment);
        ++m_segmentCount;
        enqueue({segment.uri, segment.range, segmentName(segment), true});
    }
    pump();
    if (!m_stopped && isIdle())
        emit idle();
}

void HlsSegmentFetcher::enqueue(const Piece& piece)
{
    if (m_names.contains(piece.name))
        return;
    m_names.insert(piece.name);
    const QFileInfo existing(m_folder + QLatin1Char('/') + piece.name);
    if (existing.isFile()) {
        // Whole from an earlier run.
        m_bytes += existing.size();
        pieceDone(piece);
        return;
    }
    m_queue.append(piece);
}

void HlsSegmentFetcher::pump()
{
    while (!m_stopped && inFlight() < m_parallel && !m_queue.isEmpty())
        begin(m_queue.takeFirst());
}

void HlsSegmentFetcher::begin(const Piece& piece)
{
    if (const QString why = NetworkRequests::refusal(piece.uri); !why.isEmpty()) {
        fail(why);
        return;
    }
    auto* file = new QFile(m_folder + QLatin1Char('/') + piece.name + QStringLiteral(".tmp"), this);
    // Unbuffered: each write lands on the disk or says why at once.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const QString why = file->errorString();
        delete file;
        fail(QStringLiteral("Cannot write %1: %2").arg(piece.name, why));
        return;
    }
    Transfer transfer;
    transfer.piece = piece;
    transfer.file = file;
    send(StreamRequest::make(piece.uri, m_headers, m_cookieOrigin, piece.range), transfer);
}

void HlsSegmentFetcher::send(const QNetworkRequest& request, Transfer transfer)
{
    // Waiting for a connection is not a stall.
    if (transfer.stall)
        transfer.stall->stop();
    const quint64 asking = ++m_lastAsking;
    m_asking.insert(asking, transfer);
    const NetworkAccess::Ticket ticket = m_network.get(request, this, [this, asking](QNetworkReply* reply) { sent(asking, reply); });
    if (const auto it = m_asking.find(asking); it != m_asking.end())
        it->ticket = ticket;
}

void HlsSegmentFetcher::sent(quint64 asking, QNetworkReply* reply)
{
    Transfer t = m_asking.take(asking);
    t.ticket = 0;
    if (!t.stall) {
        t.stall = new QTimer(this);
        t.stall->setSingleShot(true);
    }
    t.stall->disconnect(this);
    connect(t.stall, &QTimer::timeout, this, [this, reply] { stalled(reply); });
    t.stall->start(m_stallMs);
    m_active.insert(reply, t);
    connect(reply, &QNetworkReply::metaDataChanged, t.stall, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { received(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { ended(reply); });
}

void HlsSegmentFetcher::stalled(QNetworkReply* reply)
{
    auto it = m_active.find(reply);
    if (it == m_active.end())
        return;
    it->stalled = true;
    reply->abort(); // ends it: tried again as a broken transfer
}

void HlsSegmentFetcher::received(QNetworkReply* reply)
{
    auto it = m_active.find(reply);
    if (it == m_active.end())
        return;
    it->stall->start(m_stallMs);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300 || !it->writeFailure.isEmpty() || it->stalled)
        return; // the error body is not the piece
    const QByteArray data = reply->readAll();
    errno = 0;
    const qint64 wrote = it->file->write(data);
    if (wrote != data.size()) {
        // The file layer may lose the system's reason, and it is the one the user needs.
        const int reason = errno;
        it->writeFailure = reason != 0 ? PartialFile::writeFailure(reason) : it->file->errorString();
        it->diskFull = reason == ENOSPC || reason == EDQUOT;
        reply->abort();
        return;
    }
    m_bytes += wrote;
    emit progress();
}

QString HlsSegmentFetcher::incompleteness(QNetworkReply* reply, const Piece& piece, qint64 written)
{
    const int status = NetworkRequests::status(reply);
    if (piece.range.isSet() && status != 206)
        return QStringLiteral("the server ignored the byte range");
    qint64 expected = -1;
    if (status == 206) {
        const auto range = ResumeRules::parseContentRange(reply->rawHeader("Content-Range"));
        if (!range || range->first < 0 || range->last < range->first)
            return QStringLiteral("a partial answer without its range");
        if (piece.range.isSet() && (range->first != piece.range.offset || range->last - range->first + 1 != piece.range.length))
            return QStringLiteral("the server sent another byte range");
        expected = range->last - range->first + 1;
    } else if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader); length.isValid()) {
        expected = length.toLongLong();
    }
    if (expected >= 0 && written != expected)
        return QStringLiteral("cut short after %1 of %2 bytes").arg(written).arg(expected);
    return {};
}

void HlsSegmentFetcher::ended(QNetworkReply* reply)
{
    if (!m_active.contains(reply))
        return;
    received(reply); // what is left of the body
    auto it = m_active.find(reply);
    Transfer transfer = it.value();
    m_active.erase(it);
    reply->deleteLater();
    const auto redirect = NetworkRequests::redirectOf(reply);
    if (redirect && redirect->problem.isEmpty() && !transfer.stalled) {
        send(redirect->next, transfer); // nothing of the redirect's body was written
        return;
    }
    transfer.stall->deleteLater();
    const QString tmpPath = transfer.file->fileName();
    const qint64 written = transfer.file->size();
    transfer.file->close();
    transfer.file->deleteLater();

    QString problem = transfer.writeFailure;
    const bool hopeless = transfer.diskFull;
    if (problem.isEmpty() && transfer.stalled)
        problem = QStringLiteral("No data for %1 s").arg(QString::number(m_stallMs / 1000.0));
    if (problem.isEmpty())
        problem = redirect ? redirect->problem : StreamRequest::failureOf(reply);
    if (problem.isEmpty())
        problem = incompleteness(reply, transfer.piece, written);

    if (problem.isEmpty()) {
        const QString path = m_folder + QLatin1Char('/') + transfer.piece.name;
        QFile::remove(path);
        if (QFile::rename(tmpPath, path)) {
            pieceDone(transfer.piece);
            pump();
            if (!m_stopped && isIdle())
                emit idle();
            return;
        }
        problem = QStringLiteral("cannot keep the piece");
    }
    QFile::remove(tmpPath);
    m_bytes -= written;
    if (m_stopped)
        return;
    Piece piece = transfer.piece;
    if (hopeless || ++piece.attempts >= MaxAttempts) {
        fail(hopeless ? problem : QStringLiteral("%1 failed: %2").arg(piece.uri.toString(QUrl::RemoveQuery), problem));
        return;
    }
    // The slot waits with the piece, so a failing server is not hammered.
    ++m_waiting;
    QTimer::singleShot(FirstRetryMs << (piece.attempts - 1), this, [this, piece] {
        if (m_stopped)
            return;
        --m_waiting;
        m_queue.prepend(piece);
        pump();
    });
}

void HlsSegmentFetcher::pieceDone(const Piece& piece)
{
    m_whole.insert(piece.name);
    if (piece.isSegment)
        ++m_segmentsDone;
    emit progress();
}

void HlsSegmentFetcher::fail(const QString& reason)
{
    stop();
    emit failed(reason);
}

void HlsSegmentFetcher::stop()
{
    m_stopped = true;
    const auto forget = [this](const Transfer& t) {
        if (t.stall)
            t.stall->deleteLater();
        m_bytes -= t.file->size();
        t.file->remove();
        t.file->deleteLater();
    };
    const auto asking = std::exchange(m_asking, {});
    for (const Transfer& t : asking) {
        m_network.cancel(t.ticket);
        forget(t);
    }
    const auto active = std::exchange(m_active, {});
    for (auto it = active.begin(); it != active.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
        forget(it.value());
    }
    m_queue.clear();
    m_waiting = 0;
}
