#include "download/stream/StreamParams.h"

#include <utility>

StreamParams::StreamParams(QString quality, JobHeaders headers)
    : quality_(std::move(quality))
    , headers_(std::move(headers))
{
}

QJsonObject StreamParams::toJson() const
{
    return {{QStringLiteral("quality"), quality_}, {QStringLiteral("headers"), headersToJson(headers_)}};
}

JobParamsPtr StreamParams::fromJson(const QJsonObject& json)
{
    return std::make_shared<StreamParams>(json.value(QStringLiteral("quality")).toString(),
                                          headersFromJson(json.value(QStringLiteral("headers")).toObject()));
}
