#include "JsonCallSocket.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

bool JsonCallSocket::open(const QString& url, int waitMs)
{
    QEventLoop loop;
    const auto opened = QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    const auto closed = QObject::connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    m_socket.open(QUrl(url));
    loop.exec();
    QObject::disconnect(opened);
    QObject::disconnect(closed);
    if (!isOpen())
        m_socket.abort();
    return isOpen();
}

QJsonObject JsonCallSocket::call(const QString& method, const QJsonObject& params)
{
    const int id = ++m_lastId;
    QJsonObject answer;
    QEventLoop loop;
    const auto conn = QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &loop, [&](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(QLatin1StringView("id")).toInt() != id)
            return; // an event, or the answer to an earlier call that timed out
        answer = message;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    m_socket.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson(QJsonDocument::Compact)));
    loop.exec();
    QObject::disconnect(conn);
    return answer;
}
