#pragma once

#include "jobs/JobParams.h"

// A "Remote" row: the engine's id of the download (its gid, chosen here before the job is
// handed over, so a restarted program or engine finds the same download again) and the
// headers that go with it.
class RemoteParams final : public JobParams {
public:
    static inline const QString kType = QStringLiteral("remote");

    RemoteParams(QString gid, JobHeaders headers);

    const QString& gid() const { return gid_; }
    QString type() const override { return kType; }
    QJsonObject toJson() const override;
    JobHeaders requestHeaders() const override { return headers_; }
    bool fileElsewhere() const override { return true; }

    // A new id as the engine takes one: 16 hex digits, not all zero.
    static QString newGid();
    // Whether `text` is such an id.
    static bool isGid(const QString& text);
    // Null when the kept id is not one.
    static JobParamsPtr fromJson(const QJsonObject& json);

private:
    QString gid_;
    JobHeaders headers_;
};
