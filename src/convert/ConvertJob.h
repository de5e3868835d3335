#pragma once

#include "jobs/JobEntry.h"
#include "jobs/JobQueue.h"
#include "jobs/JobRunner.h"

#include <QString>
#include <QTimer>

#include <optional>

class AVCCTL;

// The runner of a "Convert" row: converts the row's input (ConvertParams) into the row's
// format, in its folder, under the output name the row shows. It reports the output's name
// and length; the job list makes the row's texts.
class ConvertJob : public JobRunner {
    Q_OBJECT
public:
    static inline const QString kKind = QStringLiteral("Convert");

    explicit ConvertJob(const JobEntry& row, QObject* parent = nullptr);
    ~ConvertJob() override;

    // The queue's factory for "Convert" rows.
    static JobQueue::RunnerFactory factory();
    // The row the new-conversion dialog submits: the output name is chosen and reserved
    // now. Nothing when the input file does not exist.
    static std::optional<JobEntry> newRow(const QString& inputFile, const QString& formatName,
                                          const QString& outputFolder);

    JobStatus startStatus() const override { return JobStatus::Kind::Preparing; }
    bool isConverting() const override { return m_isConvertting; }

    // "6.00MB": the length in MiB rounded to a whole number (halves to even), two decimals.
    static QString InputSizeText(qint64 bytes);
    // min(current, gross) / gross as a whole percentage, a gross of 0 counting as 120 s.
    static int Percent(int grossTime, int currentTime);

protected:
    void run() override;
    void halt() override;

private:
    void tmrConvert_Timer();
    void AVCCTL1_Progress(int GrossTime, int CurrentTime);
    void AVCCTL1_Status(const QString& StatusText);

    AVCCTL* m_avcctl = nullptr;
    QTimer tmrConvert;
    QString m_input;
    QString m_format;
    QString m_outputFolder;
    bool m_isConvertting = false;
};
