#pragma once

#include "jobs/JobParams.h"

// A "Convert" row: the file it converts (the row shows it as its original name).
class ConvertParams final : public JobParams {
public:
    static inline const QString kType = QStringLiteral("convert");

    explicit ConvertParams(QString inputFile);

    const QString& inputFile() const { return inputFile_; }
    QString type() const override { return kType; }
    QJsonObject toJson() const override;

    static JobParamsPtr fromJson(const QJsonObject& json);

private:
    QString inputFile_;
};
