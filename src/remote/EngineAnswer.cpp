#include "remote/EngineAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

EngineAnswer unreadable(const QString& why)
{
    EngineAnswer a;
    a.message = QStringLiteral("The engine's answer is unreadable: ") + why;
    return a;
}

// aria2 writes its numbers as decimal texts; anything else, or one past 64 bits, is no number.
std::optional<qint64> number(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return text.toLongLong();
}

// A text shown in a row's tooltip: one line, bounded.
QString shownText(const QString& text)
{
    QString shown = text.left(300);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return shown.trimmed();
}

} // namespace

EngineAnswer EngineAnswer::read(const QByteArray& body, const QString& id)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unreadable(QStringLiteral("not a JSON object"));
    const QJsonObject answer = document.object();
    if (answer.value(QStringLiteral("id")).toString() != id)
        return unreadable(QStringLiteral("it answers another call"));
    if (answer.contains(QStringLiteral("error"))) {
        const QJsonObject engineError = answer.value(QStringLiteral("error")).toObject();
        const QJsonValue code = engineError.value(QStringLiteral("code"));
        const QJsonValue message = engineError.value(QStringLiteral("message"));
        if (!code.isDouble() || !message.isString())
            return unreadable(QStringLiteral("an error without code or message"));
        EngineAnswer a;
        a.kind = Kind::EngineError;
        a.errorCode = code.toInteger();
        a.message = shownText(message.toString());
        return a;
    }
    if (!answer.contains(QStringLiteral("result")))
        return unreadable(QStringLiteral("neither a result nor an error"));
    EngineAnswer a;
    a.kind = Kind::Result;
    a.result = answer.value(QStringLiteral("result"));
    return a;
}

QString EngineAnswer::reason() const
{
    if (kind == Kind::EngineError)
        return QStringLiteral("The engine refused: %1 (error %2)").arg(message).arg(errorCode);
    return message;
}

QString EngineStatus::failureReason() const
{
    if (errorMessage.isEmpty())
        return QStringLiteral("The engine failed the download (error %1)").arg(errorCode);
    return QStringLiteral("%1 (error %2)").arg(errorMessage, errorCode);
}

std::optional<EngineStatus> EngineStatus::read(const QJsonValue& result)
{
    if (!result.isObject())
        return std::nullopt;
    const QJsonObject o = result.toObject();
    static const struct {
        const char* name;
        State state;
    } states[] = {{"active", State::Active},     {"waiting", State::Waiting},   {"paused", State::Paused},
                  {"error", State::Error},       {"complete", State::Complete}, {"removed", State::Removed}};
    const QString stateName = o.value(QStringLiteral("status")).toString();
    EngineStatus s;
    bool known = false;
    for (const auto& entry : states) {
        if (stateName == QLatin1String(entry.name)) {
            s.state = entry.state;
            known = true;
        }
    }
    const std::optional<qint64> total = number(o.value(QStringLiteral("totalLength")));
    const std::optional<qint64> completed = number(o.value(QStringLiteral("completedLength")));
    const std::optional<qint64> speed = number(o.value(QStringLiteral("downloadSpeed")));
    if (!known || !total || !completed || !speed)
        return std::nullopt;
    s.totalLength = *total > 0 ? *total : -1;
    s.completedLength = *completed;
    s.downloadSpeed = *speed;
    if (s.state == State::Error) {
        s.errorCode = shownText(o.value(QStringLiteral("errorCode")).toString());
        s.errorMessage = shownText(o.value(QStringLiteral("errorMessage")).toString());
    }
    return s;
}
