#include "download/RtmpParams.h"

#include <utility>

RtmpParams::RtmpParams(QString playPath)
    : playPath_(std::move(playPath))
{
}

QJsonObject RtmpParams::toJson() const
{
    return {{QStringLiteral("playPath"), playPath_}};
}

JobParamsPtr RtmpParams::fromJson(const QJsonObject& json)
{
    return std::make_shared<RtmpParams>(json.value(QStringLiteral("playPath")).toString());
}
