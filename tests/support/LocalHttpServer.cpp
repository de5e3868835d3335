/*
 * Serves canned HTTP replies from a loopback port so tests can stage downloads. Tests register
 * replies per path with serve or serveInTurn. accept() buffers each connection until the end of
 * its header and hands it to answer(). answer() records the request, counts open connections and
 * picks the next reply, then applies header requirements, byte ranges, length and cut-off rules
 * before writing. The body goes out at once or in timed pieces, and the connection is then closed
 * or left open and silent.
 */
#include "support/LocalHttpServer.h"

#include <algorithm>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

CannedReply CannedReply::sized(QByteArray body)
{
    CannedReply r;
    r.body = std::move(body);
    return r;
}

// -2 leaves the Content-Length header out; answer() writes the body's own size for -1 and the
// given number for any value from 0 up.
CannedReply CannedReply::withoutLength(QByteArray body)
{
    CannedReply r = sized(std::move(body));
    r.statedLength = -2;
    return r;
}

CannedReply CannedReply::redirect(const QByteArray& location, int status)
{
    CannedReply r;
    r.status = status;
    r.reason = "Found";
    r.headers.append({"Location", location});
    return r;
}

CannedReply CannedReply::error(int code, QByteArray reason, QByteArray body)
{
    CannedReply r = sized(std::move(body));
    r.status = code;
    r.reason = std::move(reason);
    return r;
}

// The header states statedLength whatever the body's size, so a larger number announces bytes that
// never arrive.
CannedReply CannedReply::cutOff(QByteArray body, qint64 statedLength)
{
    CannedReply r = sized(std::move(body));
    r.statedLength = statedLength;
    return r;
}

CannedReply CannedReply::slow(QByteArray body, int pieceSize, int pauseMs)
{
    CannedReply r = sized(std::move(body));
    r.pieceSize = pieceSize;
    r.pauseMs = pauseMs;
    return r;
}

CannedReply CannedReply::ranged(QByteArray body, QByteArray etag)
{
    CannedReply r = sized(std::move(body));
    r.ranges = true;
    r.etag = std::move(etag);
    return r;
}

// Sends only the first bytes of the body and then closes, while Content-Length still counts the
// whole body; stalledAfter below keeps the connection open instead.
CannedReply CannedReply::droppedAfter(qint64 bytes) const
{
    CannedReply r = *this;
    r.bodyLimit = bytes;
    r.stallAtLimit = false;
    return r;
}

CannedReply CannedReply::stalledAfter(qint64 bytes) const
{
    CannedReply r = *this;
    r.bodyLimit = bytes;
    r.stallAtLimit = true;
    return r;
}

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Listening on port 0 lets the system pick the port that url() uses.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpServer::serve(const QByteArray& path, const CannedReply& reply)
{
    m_replies.insert(path, {reply});
}

void LocalHttpServer::serveInTurn(const QByteArray& path, const QList<CannedReply>& replies)
{
    m_replies.insert(path, replies);
}

CannedReply LocalHttpServer::nextReply(const QByteArray& path)
{
    const auto it = m_replies.find(path);
    // An unknown path, or one registered with an empty list, answers 404.
    if (it == m_replies.end() || it->isEmpty())
        return CannedReply::error(404, "Not Found", "no such path");
    // Each request takes the next queued reply, and the last one stays to answer every later
    // request: replies A, B, C give A, B, C, C.
    return it->size() > 1 ? it->takeFirst() : it->first();
}

QList<LocalHttpServer::Request> LocalHttpServer::requestsWith(const QByteArray& header) const
{
    QList<Request> found;
    for (const Request& r : m_requests) {
        if (!r.header(header).isEmpty())
            found.append(r);
    }
    return found;
}

QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    // Headers are split on \n only, so trimmed() drops the trailing \r; names compare without case
    // and the first match wins.
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray LocalHttpServer::patternBody(qint64 n)
{
    QByteArray body(n, Qt::Uninitialized);
    // A xorshift sequence from a fixed seed gives the same bytes for the same n, so a test can
    // compare a download byte for byte.
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        body[i] = char(x);
    }
    return body;
}

void LocalHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parenting to the server deletes any socket still open when the server goes.
        socket->setParent(this);
        // Each connection has its own buffer, shared with the lambda, because the header may
        // arrive over several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            socket->disconnect(this); // later bytes of this connection are ignored
            answer(socket, head);
        });
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const QByteArray& head)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    // value() gives an empty method or path when the request line has too few spaces, and a head
    // with no CRLF has no headers.
    const QList<QByteArray> requestLine = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    Request request{requestLine.value(0), requestLine.value(1), lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2)};
    // The index is kept instead of a reference because m_requests may grow, and reallocate, before
    // a trickled body ends.
    const qsizetype index = m_requests.size();
    m_requests.append(request);
    // m_mostAtOnce keeps the peak number of connections open at once, so a test can check how many
    // a client used in parallel.
    m_mostAtOnce = std::max(m_mostAtOnce, ++m_atOnce);
    if (socket->state() == QAbstractSocket::ConnectedState)
        connect(socket, &QTcpSocket::disconnected, this, [this] { --m_atOnce; });
    else
        --m_atOnce; // the client has gone already

    CannedReply reply = nextReply(request.path);
    // A silent reply records the request but sends nothing, not even a status line.
    if (reply.silent)
        return; // the connection stays open until the client goes
    const auto addHeader = [&reply](const QByteArray& name, const QByteArray& value) { reply.headers.append({name, value}); };
    // Every required header must match exactly; one mismatch replaces the whole reply with 403.
    for (const auto& [name, value] : reply.required) {
        if (request.header(name) != value) {
            reply = CannedReply::error(403, "Forbidden");
            break;
        }
    }
    if (reply.ranges) {
        addHeader("Accept-Ranges", "bytes");
        const QByteArray range = request.header("Range");
        const QByteArray ifRange = request.header("If-Range");
        // "bytes=N-" or "bytes=N-M" (a client that fetches in pieces names the end).
        const QList<QByteArray> ends = range.startsWith("bytes=") ? range.mid(6).split('-') : QList<QByteArray>();
        // Take a 1000-byte body. bytes=100- gives 206, Content-Range bytes 100-999/1000 and 900
        // bytes, and bytes=100-199 gives 100 bytes. bytes=1000- gives 416. A suffix form such as
        // bytes=-500, an end before the start, or a non-number leaves isNumber false, and the full
        // 200 reply goes out.
        bool isNumber = ends.size() == 2;
        const qint64 from = isNumber ? ends[0].toLongLong(&isNumber) : -1;
        bool hasLast = false;
        const qint64 last = ends.size() == 2 && !ends[1].isEmpty() ? ends[1].toLongLong(&hasLast) : -1;
        if (ends.size() == 2 && !ends[1].isEmpty() && (!hasLast || last < from))
            isNumber = false;
        const qint64 size = reply.body.size();
        // An If-Range that differs from the ETag also gets the full body.
        if (isNumber && (ifRange.isEmpty() || ifRange == reply.etag)) {
            if (from >= size) {
                reply.status = 416;
                reply.reason = "Range Not Satisfiable";
                addHeader("Content-Range", "bytes */" + QByteArray::number(size));
                reply.body.clear();
            } else {
                reply.status = 206;
                reply.reason = "Partial Content";
                const qint64 end = hasLast ? std::min(last, size - 1) : size - 1;
                addHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(end) + '/' + QByteArray::number(size));
                reply.body = reply.body.mid(from, end - from + 1);
            }
        }
    }
    // ETag is sent whenever it is set, also on replies without ranges.
    if (!reply.etag.isEmpty())
        addHeader("ETag", reply.etag);

    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // The length comes from the body after range slicing but before bodyLimit cuts it or HEAD
    // empties it, so a cut reply announces more than arrives.
    if (reply.statedLength == -1)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    else if (reply.statedLength >= 0)
        out += "Content-Length: " + QByteArray::number(reply.statedLength) + "\r\n";
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    // HEAD gets headers only; otherwise a bodyLimit of 0 or more cuts the body.
    const QByteArray body = request.method == "HEAD" ? QByteArray() : reply.body.left(reply.bodyLimit >= 0 ? reply.bodyLimit : reply.body.size());
    const bool stall = reply.stallAtLimit;
    // Closes the connection after the body, or leaves it open and silent.
    auto end = [stall](QTcpSocket* s) {
        if (!stall)
            s->disconnectFromHost();
    };
    // Without a piece size everything goes in one write, and bodySent is set to the whole body at
    // once.
    if (reply.pieceSize <= 0) {
        socket->write(out + body);
        m_requests[index].bodySent = body.size();
        end(socket);
        return;
    }
    socket->write(out);
    // Trickle the body; stops when the client goes away.
    auto offset = std::make_shared<qint64>(0);
    // The timer is a child of the socket and is deleted with it; the QPointer shows whether the
    // socket still exists when a tick runs.
    auto* timer = new QTimer(socket);
    timer->setInterval(reply.pauseMs);
    QPointer<QTcpSocket> guard(socket);
    const int pieceSize = reply.pieceSize;
    connect(timer, &QTimer::timeout, socket, [this, guard, timer, offset, body, pieceSize, index, end] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        const QByteArray piece = body.mid(*offset, pieceSize);
        guard->write(piece);
        *offset += piece.size();
        // bodySent grows with each piece, so a test can see how far the body got before the client
        // went away.
        m_requests[index].bodySent = *offset;
        if (*offset >= body.size()) {
            timer->stop();
            end(guard);
        }
    });
    timer->start();
}
