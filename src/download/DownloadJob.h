#pragma once

#include "download/ByteCount.h"
#include "download/ConvertAfterDownload.h"
#include "jobs/JobEntry.h"
#include "jobs/JobQueue.h"
#include "jobs/JobRunner.h"

#include <QString>

#include <functional>

class DownloaderIII;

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
// original name, then converts it when the row asks for another format. It reports bytes,
// rates and names; the job list makes the row's texts from them.
class DownloadJob : public JobRunner {
    Q_OBJECT
public:
    static inline const QString kKind = QStringLiteral("Download");
    using DeleteOriginal = ConvertAfterDownload::DeleteOriginal;
    // The time without data after which a transfer counts as broken ("Stall seconds"),
    // read when a job starts.
    using StallMs = std::function<int()>;
    // Connections at once for one file ("Connections per download"), read when a job starts.
    using Connections = std::function<int()>;

    DownloadJob(const JobEntry& row, DeleteOriginal deleteOriginal, QObject* parent = nullptr);
    ~DownloadJob() override;

    // The queue's factory for "Download" rows.
    static JobQueue::RunnerFactory factory(DeleteOriginal deleteOriginal, StallMs stallMs = {},
                                           Connections connections = {});
    // The queue's Delete hook for "Download" rows: an HTTP row's partial file goes with it.
    static JobQueue::DeleteHook deleteHook();

    void setStallMs(int ms);
    void setConnections(int connections);

    bool isConverting() const override { return convert_->isConverting(); }
    bool IsDownloading() const { return IsDownloading_; }

protected:
    void run() override;
    void halt() override;

private:
    void Downloader2_DownloadProgress(ByteCount CurBytes);
    void Downloader2_DownloadComplete(ByteCount MaxBytes);
    void Downloader2_DownloadCancelled(ByteCount CurBytes);
    void Downloader2_DownloadError(const QString& strError);
    void Downloader2_DownloadRetrying(int Retry, int WaitMs, const QString& strReason);


    DownloadJobSetup setup_;
    DownloaderIII* Downloader2;
    ConvertAfterDownload* convert_;
    int lastPercent_ = 0;
    bool IsDownloading_ = false;
    bool transferStarted_ = false;
};
