#include "DevToolsPage.h"

#include <QJsonDocument>

bool DevToolsPage::connectTo(const QString& webSocketUrl)
{
    if (webSocketUrl.isEmpty()) {
        m_problem = QStringLiteral("no page to connect to");
        return false;
    }
    if (!m_socket.open(webSocketUrl)) {
        m_problem = QStringLiteral("cannot reach ") + webSocketUrl + QStringLiteral(": ") + m_socket.errorString();
        return false;
    }
    return true;
}

QJsonObject DevToolsPage::call(const QString& method, const QJsonObject& params)
{
    const QJsonObject answer = m_socket.call(method, params);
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
