#include "download/FileTransferParams.h"

#include <utility>

FileTransferParams::FileTransferParams(JobHeaders headers)
    : headers_(std::move(headers))
{
}

QJsonObject FileTransferParams::toJson() const
{
    return {{QStringLiteral("headers"), headersToJson(headers_)}};
}

JobParamsPtr FileTransferParams::fromJson(const QJsonObject& json)
{
    return std::make_shared<FileTransferParams>(headersFromJson(json.value(QStringLiteral("headers")).toObject()));
}
