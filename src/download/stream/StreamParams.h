#pragma once

#include "jobs/JobParams.h"

// A "Stream" row: the quality and audio chosen in the dialog and the headers its requests carry.
class StreamParams final : public JobParams {
public:
    static inline const QString kType = QStringLiteral("stream");

    StreamParams(QString quality, JobHeaders headers, QString audio = {});

    // StreamQuality::label() of the choice; empty: the highest.
    const QString& quality() const { return quality_; }
    // The chosen audio language; empty: the stream's default.
    const QString& audio() const { return audio_; }
    QString type() const override { return kType; }
    QJsonObject toJson() const override;
    JobHeaders requestHeaders() const override { return headers_; }

    static JobParamsPtr fromJson(const QJsonObject& json);

private:
    QString quality_;
    JobHeaders headers_;
    QString audio_;
};
