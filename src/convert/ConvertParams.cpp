#include "convert/ConvertParams.h"

#include <utility>

ConvertParams::ConvertParams(QString inputFile)
    : inputFile_(std::move(inputFile))
{
}

QJsonObject ConvertParams::toJson() const
{
    return {{QStringLiteral("input"), inputFile_}};
}

JobParamsPtr ConvertParams::fromJson(const QJsonObject& json)
{
    return std::make_shared<ConvertParams>(json.value(QStringLiteral("input")).toString());
}
