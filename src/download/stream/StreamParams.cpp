#include "download/stream/StreamParams.h"

#include <utility>

StreamParams::StreamParams(QString quality, JobHeaders headers, QString audio)
    : quality_(std::move(quality))
    , headers_(std::move(headers))
    , audio_(std::move(audio))
{
}

QJsonObject StreamParams::toJson() const
{
    QJsonObject json{{QStringLiteral("quality"), quality_}, {QStringLiteral("headers"), headersToJson(headers_)}};
    if (!audio_.isEmpty())
        json.insert(QStringLiteral("audio"), audio_);
    return json;
}

JobParamsPtr StreamParams::fromJson(const QJsonObject& json)
{
    return std::make_shared<StreamParams>(json.value(QStringLiteral("quality")).toString(),
                                          headersFromJson(json.value(QStringLiteral("headers")).toObject()),
                                          json.value(QStringLiteral("audio")).toString());
}
