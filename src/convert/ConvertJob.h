#pragma once

#include "app/JobEntry.h"
#include "app/JobHost.h"
#include "app/JobRunner.h"

#include <QString>

class AVCCTL;
class QTimer;

// One conversion job of the job list: adds or resumes its row, takes a slot or waits as
// "Pending...", runs the conversion through its converter control and writes progress
// and the outcome into the row. It lives until the conversion is over (or until it is
// left pending) and then closes itself.
class ConvertJob : public JobRunner {
    Q_OBJECT
public:
    ConvertJob(JobHost host, QObject* parent = nullptr);
    ~ConvertJob() override;

    // Lets the scheduler restart a pending conversion row with a new job.
    static void RegisterRunnerFactory(JobHost host);
    // Starts a pending conversion row again (the scheduler's runner for "Convert").
    static void Restart(JobHost host, const JobEntry& row);

    QString FileKey() const override { return m_fileKey; }
    void SetFileKey(const QString& key) { m_fileKey = key; }
    // The job already has a row (a queued job), so Convert makes none.
    bool IsResume = false;
    // The job found no free slot and was left pending.
    bool Waitting() const { return m_waitting; }
    bool IsConvertting() const override { return m_isConvertting; }
    AVCCTL* AVCCTL1() const { return m_avcctl; }

    // The Convert command: false when the input file does not exist (nothing is done).
    // Otherwise the row exists afterwards and the job either waits or starts shortly.
    bool Convert(const QString& inputFile, const QString& formatName, const QString& outputFolder);

    void StopConversion() override;
    void CloseRunner() override;

    // "6.00MB": the length in MiB rounded to a whole number (halves to even), two decimals.
    static QString InputSizeText(qint64 bytes);
    // "5.61MB": the length in MiB with two decimals.
    static QString OutputSizeText(qint64 bytes);
    // min(current, gross) / gross as a whole percentage, a gross of 0 counting as 120 s.
    static int Percent(int grossTime, int currentTime);

signals:
    void closed();

private:
    void tmrConvert_Timer();
    void AVCCTL1_Progress(int GrossTime, int CurrentTime);
    void AVCCTL1_Status(const QString& StatusText);
    void giveSlotBack();

    JobHost m_host;
    AVCCTL* m_avcctl = nullptr;
    QTimer* tmrConvert = nullptr;
    QString m_fileKey;
    QString m_input;
    QString m_format;
    QString m_outputFolder;
    bool m_waitting = false;
    bool m_isConvertting = false;
    bool m_inRun = false;
    bool m_closeRequested = false;
    bool m_closed = false;
};
