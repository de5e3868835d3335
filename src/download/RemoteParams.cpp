/*
 * Makes, checks and stores the engine id and headers of a Remote row as JSON; a kept id that fails
 * isGid makes fromJson return null.
 */
#include "download/RemoteParams.h"

#include <QRandomGenerator>

#include <utility>

RemoteParams::RemoteParams(QString gid, JobHeaders headers)
    : gid_(std::move(gid))
    , headers_(std::move(headers))
{
}

QJsonObject RemoteParams::toJson() const
{
    return {{QStringLiteral("gid"), gid_}, {QStringLiteral("headers"), headersToJson(headers_)}};
}

QString RemoteParams::newGid()
{
    quint64 id = 0;
    // Zero is drawn again, because isGid refuses sixteen zeros.
    while (id == 0)
        id = QRandomGenerator::system()->generate64();
    // Padded to 16 lower-case hex digits: 0xabc gives "0000000000000abc".
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0'));
}

bool RemoteParams::isGid(const QString& text)
{
    if (text.size() != 16 || text == QStringLiteral("0000000000000000"))
        return false;
    // Upper-case hex digits are also accepted, though newGid writes only lower case.
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

JobParamsPtr RemoteParams::fromJson(const QJsonObject& json)
{
    const QString gid = json.value(QStringLiteral("gid")).toString();
    if (!isGid(gid))
        return nullptr;
    return std::make_shared<RemoteParams>(gid, headersFromJson(json.value(QStringLiteral("headers")).toObject()));
}
