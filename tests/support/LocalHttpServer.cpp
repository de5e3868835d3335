#include "support/LocalHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

CannedReply CannedReply::sized(QByteArray body)
{
    CannedReply r;
    r.body = std::move(body);
    return r;
}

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

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpServer::serve(const QByteArray& path, const CannedReply& reply)
{
    m_replies.insert(path, reply);
}

QByteArray LocalHttpServer::patternBody(qint64 n)
{
    QByteArray body(n, Qt::Uninitialized);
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
        socket->setParent(this);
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
    const QList<QByteArray> requestLine = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    Request request{requestLine.value(0), requestLine.value(1), lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2)};
    m_requests.append(request);

    const CannedReply reply = m_replies.value(request.path, CannedReply::error(404, "Not Found", "no such path"));
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (reply.statedLength == -1)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    else if (reply.statedLength >= 0)
        out += "Content-Length: " + QByteArray::number(reply.statedLength) + "\r\n";
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    const bool headOnly = request.method == "HEAD";
    if (reply.pieceSize <= 0 || headOnly) {
        if (!headOnly)
            out += reply.body;
        socket->write(out);
        socket->disconnectFromHost();
        return;
    }
    socket->write(out);
    // Trickle the body; stops when the client goes away.
    auto offset = std::make_shared<qint64>(0);
    auto* timer = new QTimer(socket);
    timer->setInterval(reply.pauseMs);
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, offset, reply] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        guard->write(reply.body.mid(*offset, reply.pieceSize));
        *offset += reply.pieceSize;
        if (*offset >= reply.body.size()) {
            timer->stop();
            guard->disconnectFromHost();
        }
    });
    timer->start();
}
