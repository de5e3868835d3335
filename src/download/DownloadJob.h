#pragma once

#include "download/ByteCount.h"
#include "jobs/JobColumn.h"
#include "jobs/JobEntry.h"
#include "jobs/JobQueue.h"
#include "jobs/JobRunner.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTimer>

#include <functional>

class AVCCTL;
class DownloaderIII;
class JobListModel;

// What the new-download dialog collects for a job; row() is what it submits to the queue.
struct DownloadJobSetup {
    QString url;
    QString playPath;
    QString folder;   // ends in the separator
    QString fileName; // name "." extension
    QString convertType;
    QString sizeText;
    JobHeaders headers;

    JobEntry row() const;
};

// The runner of a "Download" row: transfers the address into the row's folder under its
// original name, then converts it when the row asks for another format. It writes the
// row's name, sizes and speed; the queue writes its status from the reports.
class DownloadJob : public JobRunner {
    Q_OBJECT
public:
    static inline const QString kKind = QStringLiteral("Download");
    // "Delete the original downloaded files after conversion is finish", asked at the end.
    using DeleteOriginal = std::function<bool()>;
    // The time without data after which a transfer counts as broken ("Stall seconds"),
    // read when a job starts.
    using StallMs = std::function<int()>;

    DownloadJob(const JobEntry& row, JobListModel& jobs, DeleteOriginal deleteOriginal, QObject* parent = nullptr);
    ~DownloadJob() override;

    // The queue's factory for "Download" rows.
    static JobQueue::RunnerFactory factory(DeleteOriginal deleteOriginal, StallMs stallMs = {});
    // The queue's Delete hook for "Download" rows: an HTTP row's partial file goes with it.
    static JobQueue::DeleteHook deleteHook();

    void setStallMs(int ms);

    bool isConverting() const override { return IsConvertting_; }
    bool IsDownloading() const { return IsDownloading_; }

    // How long a finished download may take to appear on disk before the job fails.
    static constexpr int kFileWaitMs = 10000;

protected:
    void run() override;
    void halt() override;

private:
    void Downloader2_DownloadProgress(ByteCount CurBytes);
    void Downloader2_DownloadComplete(ByteCount MaxBytes);
    void Downloader2_DownloadCancelled(ByteCount CurBytes);
    void Downloader2_DownloadError(const QString& strError);
    void Downloader2_DownloadRetrying(int Retry, int WaitMs, const QString& strReason);
    void tmrConvert_Timer();
    void waitForDownloadedFile();
    void AVCCTL1_Progress(int GrossTime, int CurrentTime);
    void showConvertedName();
    void AVCCTL1_Status(const QString& StatusText);

    bool ownsRow() const;
    void setRow(JobColumn column, const QString& text);

    JobListModel& jobs_;
    DeleteOriginal deleteOriginal_;
    DownloadJobSetup setup_;
    DownloaderIII* Downloader2;
    AVCCTL* AVCCTL1;
    QString downloadedPath_;
    QTimer tmrConvert;
    QTimer fileWait_;
    QDeadlineTimer fileDeadline_;
    int lastPercent_ = 0;
    bool IsDownloading_ = false;
    bool IsConvertting_ = false;
    bool transferStarted_ = false;
};
