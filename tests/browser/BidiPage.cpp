#include "BidiPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

bool BidiSession::connectTo(quint16 port)
{
    const QString url = QStringLiteral("ws://127.0.0.1:%1/session").arg(port);
    // Firefox opens the port a moment after it started.
    if (!QTest::qWaitFor([&] { return m_socket.open(url, 3000); }, 20000)) {
        m_problem = QStringLiteral("cannot reach ") + url + QStringLiteral(": ") + m_socket.errorString();
        return false;
    }
    call(QStringLiteral("session.new"), {{"capabilities", QJsonObject()}});
    return m_problem.isEmpty();
}

QJsonObject BidiSession::call(const QString& method, const QJsonObject& params)
{
    const QJsonObject answer = m_socket.call(method, params);
    if (answer.value(QLatin1StringView("type")).toString() != QLatin1StringView("success")) {
        m_problem = method + QStringLiteral(": ")
            + (answer.isEmpty() ? QStringLiteral("no answer") : answer.value(QLatin1StringView("message")).toString());
        return {};
    }
    m_problem.clear();
    return answer.value(QLatin1StringView("result")).toObject();
}

QString BidiSession::contextOf(const QString& prefix)
{
    QString found;
    const bool there = QTest::qWaitFor(
        [&] {
            const QJsonArray contexts = call(QStringLiteral("browsingContext.getTree"), {}).value("contexts").toArray();
            for (const QJsonValue& c : contexts) {
                if (c[QStringLiteral("url")].toString().startsWith(prefix))
                    found = c[QStringLiteral("context")].toString();
            }
            return !found.isEmpty();
        },
        20000);
    if (!there)
        m_problem = QStringLiteral("no page at ") + prefix;
    return found;
}

bool BidiSession::reload(const QString& context)
{
    call(QStringLiteral("browsingContext.reload"), {{"context", context}, {"wait", "complete"}});
    return m_problem.isEmpty();
}

QJsonValue BidiPage::evaluate(const QString& script)
{
    // Values come back as JSON text: BiDi's own form of a value is of no use here.
    const QJsonObject result = m_session.call(
        QStringLiteral("script.evaluate"),
        {{"expression", QStringLiteral("(async () => JSON.stringify(await (%1)))()").arg(script)},
         {"target", QJsonObject{{"context", m_context}}},
         {"awaitPromise", true},
         {"userActivation", true}});
    if (result.value(QLatin1StringView("type")).toString() != QLatin1StringView("success")) {
        m_problem = QString::fromUtf8(QJsonDocument(result).toJson());
        return QJsonValue(QJsonValue::Undefined);
    }
    m_problem.clear();
    const QJsonObject value = result.value(QLatin1StringView("result")).toObject();
    if (value.value(QLatin1StringView("type")).toString() != QLatin1StringView("string"))
        return QJsonValue(QJsonValue::Undefined);
    const QByteArray text = "[" + value.value(QLatin1StringView("value")).toString().toUtf8() + "]";
    return QJsonDocument::fromJson(text).array().at(0);
}

QByteArray BidiPage::screenshot(const QString& selector)
{
    const QJsonObject box = evaluate(boxScript(selector)).toObject();
    if (box.isEmpty())
        return {};
    const QJsonObject clip{{"type", "box"}, {"x", 0}, {"y", 0}, {"width", box.value("width")}, {"height", box.value("height")}};
    const QJsonObject result =
        m_session.call(QStringLiteral("browsingContext.captureScreenshot"), {{"context", m_context}, {"clip", clip}});
    return QByteArray::fromBase64(result.value(QLatin1StringView("data")).toString().toLatin1());
}
