#pragma once

#include <QMetaType>
#include <QString>

// A job's state, typed. Its row text ("Downloading (42%)", "Pending...", "Finished! ", ...)
// is made only where the row is drawn, by text(). A failed job keeps its reason here; the
// row text stays "Failed!" and the reason is shown as the status cell's tooltip.
class JobStatus {
public:
    enum class Kind { None, Pending, Connecting, Preparing, Downloading, Recording, Retrying, Converting, Finished, Cancelled, Failed };

    JobStatus() = default;
    JobStatus(Kind kind) // implicit: JobStatus::Kind::Finished reads as a status
        : kind_(kind)
    {
    }

    // Percent -1 is "unknown" (a stream's size is never known).
    static JobStatus downloading(int percent);
    static JobStatus converting(int percent);
    // A live stream has `seconds` recorded so far.
    static JobStatus recording(int seconds);
    static JobStatus failed(QString reason);
    // A transfer waits `waitMs` before its retry `retry` of `retries`; `reason` is why.
    static JobStatus retrying(int retry, int retries, int waitMs, QString reason);
    // A job whose engine does not answer waits `waitMs` before it asks again, with no
    // limit on the tries: the engine may come back.
    static JobStatus waitingForEngine(int waitMs, QString reason);
    // Waiting for an engine rather than counting retries.
    bool waitsForEngine() const { return kind_ == Kind::Retrying && retries_ == 0; }

    Kind kind() const { return kind_; }
    int percent() const { return percent_; }
    int seconds() const { return seconds_; }
    int retry() const { return retry_; }
    int retries() const { return retries_; }
    int waitMs() const { return waitMs_; }
    const QString& reason() const { return reason_; }
    QString text() const;

    bool isPending() const { return kind_ == Kind::Pending; }
    // Finished, cancelled or failed.
    bool isEnded() const { return kind_ == Kind::Finished || kind_ == Kind::Cancelled || kind_ == Kind::Failed; }
    // The row shows a percentage ("Downloading (unknown)" does not).
    bool showsPercent() const { return (kind_ == Kind::Downloading || kind_ == Kind::Converting) && percent_ >= 0; }
    // Busy: Stop works, Start and Play do not. A row showing a percentage, waiting to retry,
    // recording, or still being made; a job connecting or preparing is not busy yet.
    bool isBusy() const
    {
        return showsPercent() || kind_ == Kind::Retrying || kind_ == Kind::Recording || kind_ == Kind::None;
    }
    // Waiting for a slot or at work: a double-click stops it.
    bool isInMotion() const { return kind_ != Kind::None && !isEnded(); }

    bool operator==(const JobStatus&) const = default;

    // The row texts.
    static inline const QString kCancelled = QStringLiteral("Cancelled!");
    static inline const QString kPending = QStringLiteral("Pending...");
    static inline const QString kConnecting = QStringLiteral("Connectting...");
    static inline const QString kPreparing = QStringLiteral("Preparing...");
    static inline const QString kFinished = QStringLiteral("Finished! ");
    static inline const QString kFailed = QStringLiteral("Failed!");

private:
    Kind kind_ = Kind::None;
    int percent_ = -1;
    int seconds_ = 0;
    int retry_ = 0;
    int retries_ = 0;
    int waitMs_ = 0;
    QString reason_;
};

Q_DECLARE_METATYPE(JobStatus)
