#include "jobs/JobHeaders.h"

#include <array>

namespace {

constexpr std::array<const char*, 4> Travelling = {"Cookie", "Referer", "User-Agent", "Origin"};

bool isTravelling(const QByteArray& name)
{
    for (const char* t : Travelling) {
        if (name.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isSafeValue(const QByteArray& value)
{
    return !value.isEmpty() && !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

} // namespace

JobHeaders travellingHeaders(const JobHeaders& headers)
{
    JobHeaders kept;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (isTravelling(it.key()) && isSafeValue(it.value()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

QJsonObject headersToJson(const JobHeaders& headers)
{
    QJsonObject json;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        json.insert(QString::fromLatin1(it.key()), QString::fromLatin1(it.value()));
    return json;
}

JobHeaders headersFromJson(const QJsonObject& json)
{
    JobHeaders headers;
    for (auto it = json.begin(); it != json.end(); ++it)
        headers.insert(it.key().toLatin1(), it.value().toString().toLatin1());
    return travellingHeaders(headers);
}
