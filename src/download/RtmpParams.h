#pragma once

#include "jobs/JobParams.h"

// A "Download" row that is an RTMP stream: the play path the tool asks the server for.
class RtmpParams final : public JobParams {
public:
    static inline const QString kType = QStringLiteral("rtmp");

    explicit RtmpParams(QString playPath);

    const QString& playPath() const { return playPath_; }
    QString type() const override { return kType; }
    QJsonObject toJson() const override;

    static JobParamsPtr fromJson(const QJsonObject& json);

private:
    QString playPath_;
};
