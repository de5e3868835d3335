#include "download/HttpTransfer.h"

#include "download/NetworkRequests.h"
#include "download/PiecedTransfer.h"
#include "download/ResumeRecords.h"
#include "download/ResumeRules.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// How much of the body the network layer may hold before we take it, and the piece we
// write at a time: keeps memory flat whatever the size, and bounds what a broken
// connection makes us fetch twice.
constexpr qint64 ReadBufferSize = 256 * 1024;

// With several connections the first request asks for this much of the file: a server that
// answers the range is fetched in pieces; a smaller file comes whole in this one answer.
constexpr qint64 FirstPieceBytes = 256 * 1024;


// The partial files that a transfer of this program is writing now.
QSet<QString>& partialsInUse()
{
    static QSet<QString> inUse;
    return inUse;
}

} // namespace

HttpTransfer::HttpTransfer(const TransferTiming& timing, QObject* parent)
    : QObject(parent)
    , m_clock(timing)
    , m_pieces(new PiecedTransfer(timing, m_partial, this))
{
    connect(&m_clock, &TransferClock::stalled, this, &HttpTransfer::stalled);
    connect(&m_clock, &TransferClock::retryDue, this, &HttpTransfer::request);
    connect(m_pieces, &PiecedTransfer::progress, this, &HttpTransfer::progress);
    connect(m_pieces, &PiecedTransfer::retryWaiting, this, &HttpTransfer::retryWaiting);
    connect(m_pieces, &PiecedTransfer::failed, this, &HttpTransfer::endWithFailure);
    connect(m_pieces, &PiecedTransfer::changed, this, &HttpTransfer::piecesChanged);
    connect(m_pieces, &PiecedTransfer::completed, this, [this] {
        m_written = m_total;
        // Every piece is in, yet the file must have the announced length to replace the target.
        if (const qint64 size = m_partial.sizeOnDisk(); size != m_total) {
            endWithFailure(QStringLiteral("The file has %1 bytes instead of %2").arg(size).arg(m_total));
            return;
        }
        complete();
    });
}

HttpTransfer::~HttpTransfer()
{
    stop();
}

void HttpTransfer::start(const QUrl& url, const QString& target, const JobHeaders& headers, bool replace)
{
    stop();
    m_url = url;
    m_headers = headers;
    m_replace = replace;
    m_partial.setTarget(target);
    m_validator.clear();
    m_total = -1;
    m_written = 0;
    m_fetched = 0;
    m_clock.resetRetries();
    m_startedOver = false;
    m_oneConnection = m_connections <= 1;
    m_pieced = false;
    // Two transfers into one partial file would mix their bytes.
    if (partialsInUse().contains(m_partial.path())) {
        const QString path = m_partial.path();
        m_partial.setTarget({});
        emit failed(QStringLiteral("Another download is writing \"%1\"").arg(path));
        return;
    }
    // A folder that cannot take the file fails before anything is asked of the server.
    if (const auto why = m_partial.create()) {
        emit failed(*why);
        return;
    }
    partialsInUse().insert(m_partial.path());
    request();
}

void HttpTransfer::stop()
{
    m_clock.stop();
    dropReply();
    m_pieces->stop();
    m_partial.close();
    if (m_partial.target().isEmpty())
        return;
    partialsInUse().remove(m_partial.path());
    // An empty partial file holds nothing worth a resume.
    if (QFile::exists(m_partial.path()) && m_partial.sizeOnDisk() == 0)
        PartialFile::remove(m_partial.target());
}

void HttpTransfer::setConnections(int connections)
{
    m_connections = std::clamp(connections, 1, 16);
}

qint64 HttpTransfer::bytesInFile() const
{
    return m_pieced ? m_pieces->bytesInFile() : m_written;
}

qint64 HttpTransfer::bytesFetched() const
{
    return m_pieced ? m_fetched + m_pieces->bytesFetched() : m_fetched;
}

void HttpTransfer::request()
{
    m_answered = false;
    m_askedFirstPiece = false;
    m_offset = 0;
    // Only a partial file this program wrote from the same address is continued.
    const auto record = ResumeRecords::find(m_partial.path());
    const qint64 onDisk = m_partial.sizeOnDisk();
    bool ours = record && record->url == m_url.toString();
    // A file fetched in pieces has holes: only its piece map says what it holds.
    if (ours && record->pieced) {
        if (startPieces(NetworkRequests::forFile(m_url, m_headers), *record))
            return;
        ResumeRecords::forget(m_partial.path());
        ours = false;
    }
    if (ours && onDisk > 0 && (!record->validator.isEmpty() || record->total >= 0)
        && (record->total < 0 || onDisk <= record->total)) {
        m_offset = onDisk;
        m_validator = record->validator;
        m_total = record->total;
    }
    m_written = m_offset;

    QNetworkRequest request = NetworkRequests::forFile(m_url, m_headers);
    if (m_offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
        if (!m_validator.isEmpty())
            request.setRawHeader("If-Range", m_validator);
    } else if (!m_oneConnection) {
        // The answer shows whether the server can give the file in pieces.
        request.setRawHeader("Range", "bytes=0-" + QByteArray::number(FirstPieceBytes - 1));
        m_askedFirstPiece = true;
    }
    send(request);
}

bool HttpTransfer::startPieces(const QNetworkRequest& base, const ResumeRecords::Record& record, QNetworkReply* answered,
                               PieceMap::Span answeredSpan)
{
    const PieceMap map(record.total, record.missing);
    // A map that does not fit the file is not trusted with its holes.
    if (record.validator.isEmpty() || record.total <= 0 || map.missingBytes() == 0
        || map.missing().size() != record.missing.size())
        return false;
    if (const auto why = m_partial.openKeeping()) {
        NetworkRequests::drop(answered, this);
        retryOrFail(*why, false);
        return true;
    }
    m_pieced = true;
    m_total = record.total;
    m_validator = record.validator;
    m_pieces->start(base, record, m_connections, answered, answeredSpan);
    return true;
}

void HttpTransfer::piecesChanged(const QString& reason)
{
    m_pieced = false;
    m_partial.close();
    if (m_startedOver) {
        endWithFailure(reason);
        return;
    }
    // Another version of the file: from its start, over one connection.
    m_startedOver = true;
    m_oneConnection = true;
    ResumeRecords::forget(m_partial.path());
    request();
}

void HttpTransfer::send(const QNetworkRequest& request)
{
    dropReply();
    // A request waiting for its host is not a stalled one.
    m_clock.quiet();
    m_asking = NetworkAccess::program().get(request, this, [this](QNetworkReply* reply) {
        m_asking = 0;
        m_reply = reply;
        m_reply->setReadBufferSize(ReadBufferSize);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::answer);
        connect(m_reply, &QNetworkReply::readyRead, this, &HttpTransfer::readBody);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpTransfer::reportProgress);
        connect(m_reply, &QNetworkReply::finished, this, &HttpTransfer::replyFinished);
        m_clock.alive();
    });
    if (m_reply)
        m_asking = 0; // sent within the call
}

void HttpTransfer::answer()
{
    if (!m_reply || m_answered)
        return;
    const int status = NetworkRequests::status(m_reply);
    // A redirect is followed when it ends, and its target answers.
    if (status == 0 || (status >= 300 && status < 400))
        return;
    m_answered = true;
    m_clock.alive();
    const auto range = ResumeRules::parseContentRange(m_reply->rawHeader("Content-Range"));
    const QString reason = NetworkRequests::statusText(m_reply);
    const QByteArray validator = ResumeRules::validatorOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
    if (m_askedFirstPiece && status == 206 && range && range->first == 0 && range->last + 1 < range->total) {
        if (!validator.isEmpty() && NetworkRequests::encodingProblem(m_reply).isEmpty()) {
            QNetworkReply* first = m_reply;
            m_reply = nullptr;
            first->disconnect(this);
            m_clock.quiet();
            const ResumeRecords::Record record{m_url.toString(), validator, range->total, {{0, range->total}}, true};
            startPieces(first->request(), record, first, {0, range->last + 1});
            return;
        }
        // Pieces that nothing ties to one version of the file would not fit together.
        dropReply();
        m_oneConnection = true;
        request();
        return;
    }
    switch (ResumeRules::judge(status, range, m_offset, m_total)) {
    case ResumeRules::Action::WriteFromStart: {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_offset = 0;
        m_written = 0;
        m_total = length.isValid() ? length.toLongLong() : -1;
        m_validator = validator;
        break;
    }
    case ResumeRules::Action::Append:
        m_total = range->total;
        if (!validator.isEmpty())
            m_validator = validator;
        break;
    case ResumeRules::Action::CompleteFromPartial:
        dropReply();
        m_total = m_written = m_offset;
        complete();
        return;
    case ResumeRules::Action::StartOver:
        dropReply();
        if (m_startedOver) {
            retryOrFail(reason, false);
            return;
        }
        // The partial file belongs to another version of the resource.
        m_startedOver = true;
        ResumeRecords::forget(m_partial.path());
        request();
        return;
    case ResumeRules::Action::Retry:
        retryOrFail(reason, true);
        return;
    case ResumeRules::Action::Fail:
        retryOrFail(reason, false);
        return;
    }
    if (const QString encoded = NetworkRequests::encodingProblem(m_reply); !encoded.isEmpty()) {
        retryOrFail(encoded, false);
        return;
    }
    if (const auto why = m_partial.openAt(m_offset)) {
        retryOrFail(*why, false);
        return;
    }
    ResumeRecords::remember(m_partial.path(), {m_url.toString(), m_validator, m_total});
}

void HttpTransfer::readBody()
{
    if (m_reply && !m_answered)
        answer();
    if (!m_reply)
        return;
    if (!m_partial.isOpen()) {
        m_reply->skip(m_reply->bytesAvailable()); // the body of a redirect
        return;
    }
    m_clock.alive();
    // One buffer for the whole transfer: no allocation per piece.
    if (m_buffer.size() != ReadBufferSize)
        m_buffer.resize(ReadBufferSize);
    while (m_reply) {
        const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            return;
        m_fetched += n;
        if (const auto why = m_partial.write(m_buffer.constData(), n)) {
            retryOrFail(*why, false); // a full disk is not mended by asking again
            return;
        }
        m_written += n;
    }
}

void HttpTransfer::reportProgress()
{
    readBody();
    if (m_reply && m_partial.isOpen())
        emit progress(m_written, m_total);
}

void HttpTransfer::replyFinished()
{
    if (!m_reply)
        return;
    readBody();
    if (!m_reply)
        return;
    const bool shortBody = m_total >= 0 && m_written < m_total;
    const auto ending = NetworkRequests::endingOf(
        m_reply, shortBody ? QStringLiteral("Connection closed after %1 of %2 bytes").arg(m_written).arg(m_total) : QString());
    if (ending.kind == NetworkRequests::Ending::Kind::Redirect) {
        dropReply();
        send(ending.next);
        return;
    }
    if (ending.kind == NetworkRequests::Ending::Kind::Failure) {
        retryOrFail(ending.reason, ending.transient);
        return;
    }
    if (!m_partial.isOpen()) {
        retryOrFail(NetworkRequests::statusText(m_reply), false);
        return;
    }
    dropReply();
    complete();
}

void HttpTransfer::stalled()
{
    readBody();
    if (!m_reply)
        return;
    retryOrFail(m_clock.stallReason(), true);
}

void HttpTransfer::retryOrFail(const QString& reason, bool transient)
{
    m_clock.quiet();
    dropReply();
    m_partial.close();
    if (const auto retry = transient ? m_clock.retryLater() : std::nullopt) {
        emit retryWaiting(retry->number, retry->waitMs, reason);
        return;
    }
    endWithFailure(reason);
}

void HttpTransfer::endWithFailure(const QString& reason)
{
    stop();
    emit failed(reason);
}

void HttpTransfer::complete()
{
    m_clock.quiet();
    if (const auto why = m_partial.commit(m_replace)) {
        endWithFailure(*why);
        return;
    }
    partialsInUse().remove(m_partial.path());
    emit completed(m_written);
}

void HttpTransfer::dropReply()
{
    NetworkAccess::program().cancel(std::exchange(m_asking, 0));
    NetworkRequests::drop(m_reply, this);
}
