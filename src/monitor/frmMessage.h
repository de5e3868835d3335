#pragma once

#include "monitor/MessageChannel.h"
#include "monitor/MessageFrame.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The hidden message window: a local socket server named after the window's caption in
// the user's runtime folder (MessageChannel::Path()). Sources of packet texts connect and
// write frames (MessageFrame); each 'P' frame raises mOnPacket, each 'C' frame
// ContentTypeNote, each 'B' frame BrowserRecord, in arrival order. A connection of another user is refused; one that
// sends an oversize frame or an unknown kind is dropped, and so is the unfinished frame of
// a connection that closes; other connections go on. The bytes held for unfinished frames
// of all connections together stay within MaxHeldBytes: the connection whose bytes go
// beyond it is dropped.
class frmMessage : public QObject {
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("PSnifferVC_SnifferVC_frmMessage");
    // Room for two unfinished frames of the largest size.
    static constexpr std::size_t MaxHeldBytes = 2 * std::size_t(MessageFrame::MaxTextBytes);

    // Listens in the folder MessageChannel finds; problem() says why when there is none.
    explicit frmMessage(QObject* parent = nullptr);
    // Listens at the given socket path.
    frmMessage(const QString& path, QObject* parent);
    ~frmMessage() override;

    bool isListening() const;
    QString path() const { return m_path; }
    // Why the window does not listen, for the user; empty when it does (or when another
    // window of this user already listens at the path).
    QString problem() const { return m_problem; }

signals:
    void mOnPacket(const QByteArray& text);
    void ContentTypeNote(const QByteArray& note);
    // A browser record as the host relayed it; the window does not judge its content.
    void BrowserRecord(const QByteArray& json);
    // A connection was refused or dropped; the reason is for logs and tests.
    void connectionDropped(const QString& reason);

private:
    struct Connection;

    void listen();
    void accept();
    void read(QLocalSocket* socket);
    void closed(QLocalSocket* socket);
    void finish(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& reason);
    // Counts the connection's unfinished bytes; false when all connections then hold too much.
    bool holdWithinLimit(Connection& connection);
    void release(Connection& connection);

    frmMessage(const MessageChannel::Choice& place, QObject* parent);

    QString m_path;
    QString m_problem;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, std::shared_ptr<Connection>> m_connections;
    std::size_t m_heldBytes = 0;
};
