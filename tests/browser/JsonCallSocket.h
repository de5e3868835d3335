#pragma once

#include <QJsonObject>
#include <QString>
#include <QWebSocket>

// The WebSocket of a browser's remote protocol: calls go out as {"id", "method", "params"}
// and the message with the same id is the answer; other messages (events) are let pass.
class JsonCallSocket {
public:
    // Opens the connection; false when it is not open within `waitMs`.
    bool open(const QString& url, int waitMs = 10000);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString errorString() const { return m_socket.errorString(); }
    // The whole answer to one call; empty when none came within 10 s.
    QJsonObject call(const QString& method, const QJsonObject& params);

private:
    QWebSocket m_socket;
    int m_lastId = 0;
};
