#include "DevToolsPage.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

bool DevToolsPage::connectTo(const QString& webSocketUrl)
{
    if (webSocketUrl.isEmpty()) {
        m_problem = QStringLiteral("no page to connect to");
        return false;
    }
    QEventLoop loop;
    QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    m_socket.open(QUrl(webSocketUrl));
    loop.exec();
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_problem = QStringLiteral("cannot reach ") + webSocketUrl + QStringLiteral(": ") + m_socket.errorString();
        return false;
    }
    return true;
}

QJsonObject DevToolsPage::call(const QString& method, const QJsonObject& params)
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
    if (answer.isEmpty())
        m_problem = method + QStringLiteral(": no answer");
    else if (answer.contains(QLatin1StringView("error")))
        m_problem = method + QStringLiteral(": ")
            + QString::fromUtf8(QJsonDocument(answer.value(QLatin1StringView("error")).toObject()).toJson());
    return answer.value(QLatin1StringView("result")).toObject();
}

QJsonValue DevToolsPage::evaluate(const QString& script)
{
    const QJsonObject result =
        call(QStringLiteral("Runtime.evaluate"),
             {{"expression", script}, {"awaitPromise", true}, {"returnByValue", true}, {"userGesture", true}});
    if (result.contains(QLatin1StringView("exceptionDetails"))) {
        m_problem = QString::fromUtf8(QJsonDocument(result.value(QLatin1StringView("exceptionDetails")).toObject()).toJson());
        return QJsonValue(QJsonValue::Undefined);
    }
    const QJsonObject value = result.value(QLatin1StringView("result")).toObject();
    return value.contains(QLatin1StringView("value")) ? value.value(QLatin1StringView("value"))
                                                      : QJsonValue(QJsonValue::Undefined);
}

QByteArray DevToolsPage::screenshot(const QString& selector)
{
    const QJsonObject box = evaluate(boxScript(selector)).toObject();
    if (box.isEmpty())
        return {};
    const QJsonObject clip{{"x", 0}, {"y", 0}, {"width", box.value("width")}, {"height", box.value("height")}, {"scale", 1}};
    const QJsonObject result = call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}, {"clip", clip}});
    return QByteArray::fromBase64(result.value(QLatin1StringView("data")).toString().toLatin1());
}
