#pragma once

#include "jobs/JobParams.h"

// A "Download" row fetched over HTTP(S): the headers its requests carry (a page's cookie
// and referrer).
class FileTransferParams final : public JobParams {
public:
    static inline const QString kType = QStringLiteral("file");

    explicit FileTransferParams(JobHeaders headers = {});

    QString type() const override { return kType; }
    QJsonObject toJson() const override;
    JobHeaders requestHeaders() const override { return headers_; }

    static JobParamsPtr fromJson(const QJsonObject& json);

private:
    JobHeaders headers_;
};
