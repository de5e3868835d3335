#include "monitor/frmMessage.h"

#include "monitor/MessageChannel.h"
#include "monitor/MessageFrame.h"
#include "monitor/PeerCredentials.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

struct frmMessage::Connection {
    MessageFrameReader reader;
    // Set while frames of this connection are being raised: a handler that lets events
    // run must not start a second read of the same connection.
    bool reading = false;
    bool closed = false;
    // The reader's unfinished bytes as last counted in m_heldBytes.
    std::size_t held = 0;
};

frmMessage::frmMessage(QObject* parent)
    : frmMessage(MessageChannel::Find(), parent)
{
}

frmMessage::frmMessage(const MessageChannel::Choice& place, QObject* parent)
    : frmMessage(QString::fromStdString(place.path()), parent)
{
    if (place.folder.empty())
        m_problem = QString::fromStdString(place.problem);
}

frmMessage::frmMessage(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    listen();
}

frmMessage::~frmMessage()
{
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool frmMessage::isListening() const
{
    return m_server && m_server->isListening();
}

void frmMessage::listen()
{
    if (m_path.isEmpty())
        return;
    if (QFile::exists(m_path)) {
        // A live window already owns the name: leave it alone. A socket left behind by a
        // program that ended is removed.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(500))
            return;
        QLocalServer::removeServer(m_path);
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &frmMessage::accept);
    if (!m_server->listen(m_path))
        m_problem = QStringLiteral("Tidewatch cannot detect media: its message window cannot listen at %1 (%2).")
                        .arg(m_path, m_server->errorString());
}

void frmMessage::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerCredentials::Accepts(PeerCredentials::PeerUid(int(socket->socketDescriptor())), geteuid())) {
            socket->abort();
            socket->deleteLater();
            emit connectionDropped(QStringLiteral("peer of another user"));
            continue;
        }
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { closed(socket); });
        // Bytes may have arrived before the signals were connected.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void frmMessage::read(QLocalSocket* socket)
{
    const std::shared_ptr<Connection> connection = m_connections.value(socket);
    if (!connection || connection->reading)
        return;
    connection->reading = true;
    QPointer<frmMessage> self(this);
    for (;;) {
        const QByteArray bytes = socket->readAll();
        connection->reader.Append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (connection->reader.bad()) {
            drop(socket, connection->reader.fault() == MessageFrameReader::Fault::Oversize
                             ? QStringLiteral("oversize frame")
                             : QStringLiteral("unknown frame kind"));
            return;
        }
        std::optional<MessageFrame> frame = connection->reader.Next();
        if (!frame) {
            if (!holdWithinLimit(*connection)) {
                drop(socket, QStringLiteral("unfinished frames over the limit"));
                return;
            }
            break;
        }
        const QByteArray text(frame->text.data(), qsizetype(frame->text.size()));
        if (frame->kind == MessageFrame::PacketText)
            emit mOnPacket(text);
        else if (frame->kind == MessageFrame::BrowserRecord)
            emit BrowserRecord(text);
        else
            emit ContentTypeNote(text);
        // A handler that let events run may have ended this window or the connection.
        if (!self || !m_connections.contains(socket))
            return;
    }
    connection->reading = false;
    if (connection->closed)
        finish(socket);
}

void frmMessage::closed(QLocalSocket* socket)
{
    const std::shared_ptr<Connection> connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->closed = true;
    // Frames that arrived complete before the close are still raised; a running read
    // finishes the connection itself.
    if (!connection->reading)
        read(socket);
}

bool frmMessage::holdWithinLimit(Connection& connection)
{
    release(connection);
    connection.held = connection.reader.pendingBytes();
    m_heldBytes += connection.held;
    return m_heldBytes <= MaxHeldBytes;
}

void frmMessage::release(Connection& connection)
{
    m_heldBytes -= connection.held;
    connection.held = 0;
}

void frmMessage::finish(QLocalSocket* socket)
{
    const std::shared_ptr<Connection> connection = m_connections.take(socket);
    if (connection)
        release(*connection);
    if (connection && connection->reader.pendingBytes() > 0)
        emit connectionDropped(QStringLiteral("frame cut short"));
    socket->disconnect(this);
    socket->deleteLater();
}

void frmMessage::drop(QLocalSocket* socket, const QString& reason)
{
    if (const std::shared_ptr<Connection> connection = m_connections.take(socket))
        release(*connection);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit connectionDropped(reason);
}
