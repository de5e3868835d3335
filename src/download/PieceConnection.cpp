#include "download/PieceConnection.h"

#include "download/NetworkRequests.h"
#include "download/PartialFile.h"
#include "download/ResumeRules.h"

#include <QNetworkReply>

#include <utility>

namespace {

// As the single transfer's: what the network layer may hold, and the most a broken
// connection makes us fetch twice.
constexpr qint64 ReadBufferSize = 256 * 1024;

} // namespace

PieceConnection::PieceConnection(const TransferTiming& timing, PartialFile& file, QObject* parent)
    : QObject(parent)
    , m_file(file)
    , m_clock(timing)
{
    connect(&m_clock, &TransferClock::stalled, this, &PieceConnection::stalled);
    connect(&m_clock, &TransferClock::retryDue, this, &PieceConnection::again);
}

PieceConnection::~PieceConnection()
{
    stop();
}

void PieceConnection::setFile(const QNetworkRequest& base, const QByteArray& validator, qint64 total)
{
    m_base = base;
    m_validator = validator;
    m_total = total;
}

void PieceConnection::fetch(PieceMap::Span span)
{
    m_span = span;
    again();
}

void PieceConnection::adopt(QNetworkReply* reply, PieceMap::Span span)
{
    dropReply();
    m_span = span;
    m_reply = reply;
    m_answered = true;
    listen();
    readBody();
    if (m_reply && m_reply->isFinished())
        replyFinished();
}

void PieceConnection::again()
{
    QNetworkRequest request = m_base;
    request.setRawHeader("Range", "bytes=" + QByteArray::number(m_span.from) + '-' + QByteArray::number(m_span.to - 1));
    request.setRawHeader("If-Range", m_validator);
    send(request);
}

void PieceConnection::send(const QNetworkRequest& request)
{
    dropReply();
    m_answered = false;
    // A request waiting for its host is not a stalled one.
    m_clock.quiet();
    m_asking = NetworkAccess::program().get(request, this, [this](QNetworkReply* reply) {
        m_asking = 0;
        m_reply = reply;
        listen();
    });
    if (m_reply)
        m_asking = 0; // sent within the call
}

void PieceConnection::listen()
{
    m_reply->setReadBufferSize(ReadBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &PieceConnection::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &PieceConnection::replyFinished);
    m_clock.alive();
}

void PieceConnection::stop()
{
    m_clock.stop();
    dropReply();
}

// Whether the answer is the span asked for, of the same file; otherwise it has been dealt with.
bool PieceConnection::answer()
{
    const int status = NetworkRequests::status(m_reply);
    if (status == 0 || (status >= 300 && status < 400))
        return false; // a redirect is followed when it ends
    m_answered = true;
    const auto range = ResumeRules::parseContentRange(m_reply->rawHeader("Content-Range"));
    if (status == 206) {
        const QByteArray validator = ResumeRules::validatorOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
        if (!range || range->first != m_span.from || range->last != m_span.to - 1 || range->total != m_total
            || (!validator.isEmpty() && validator != m_validator)) {
            emit changed(QStringLiteral("The server sent another part or version of the file"));
            return false;
        }
        if (const QString encoded = NetworkRequests::encodingProblem(m_reply); !encoded.isEmpty()) {
            retryOrFail(encoded, false);
            return false;
        }
        return true;
    }
    // The whole body instead of the span: the file is not the one the partial file holds.
    if ((status >= 200 && status < 300) || status == 416) {
        emit changed(NetworkRequests::statusText(m_reply));
        return false;
    }
    retryOrFail(NetworkRequests::statusText(m_reply), status >= 500 && status < 600);
    return false;
}

void PieceConnection::readBody()
{
    if (!m_reply)
        return;
    if (!m_answered && !answer()) {
        if (m_reply && !m_answered)
            m_reply->skip(m_reply->bytesAvailable()); // the body of a redirect
        return;
    }
    m_clock.alive();
    if (m_buffer.size() != ReadBufferSize)
        m_buffer.resize(ReadBufferSize);
    while (m_reply) {
        // Never past the span: a server that sends more does not write over the next piece.
        const qint64 n = m_reply->read(m_buffer.data(), std::min<qint64>(m_buffer.size(), m_span.to - m_span.from));
        if (n <= 0)
            return;
        if (const auto why = m_file.writeAt(m_span.from, m_buffer.constData(), n)) {
            retryOrFail(*why, false); // a full disk is not mended by asking again
            return;
        }
        m_span.from += n;
        emit wrote(n);
    }
}

void PieceConnection::replyFinished()
{
    if (!m_reply)
        return;
    readBody();
    if (!m_reply)
        return;
    const auto ending = NetworkRequests::endingOf(
        m_reply, m_span.from < m_span.to
                     ? QStringLiteral("Connection closed %1 bytes before the end of its piece").arg(m_span.to - m_span.from)
                     : QString());
    if (ending.kind == NetworkRequests::Ending::Kind::Redirect) {
        dropReply();
        send(ending.next);
        return;
    }
    if (ending.kind == NetworkRequests::Ending::Kind::Failure) {
        retryOrFail(ending.reason, ending.transient);
        return;
    }
    m_clock.quiet();
    // The reply goes, its connection stays open for the next span.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    emit spanDone();
}

void PieceConnection::stalled()
{
    readBody();
    if (m_reply)
        retryOrFail(m_clock.stallReason(), true);
}

void PieceConnection::retryOrFail(const QString& reason, bool transient)
{
    m_clock.quiet();
    dropReply();
    if (const auto retry = transient ? m_clock.retryLater() : std::nullopt) {
        emit retryWaiting(retry->number, retry->waitMs, reason);
        return;
    }
    emit failed(reason);
}

void PieceConnection::dropReply()
{
    NetworkAccess::program().cancel(std::exchange(m_asking, 0));
    NetworkRequests::drop(m_reply, this);
}
