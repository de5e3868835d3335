#pragma once

#include "app/JobColumn.h"
#include "app/JobRunner.h"
#include "download/ByteCount.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

struct JobHost;
class DownloaderIII;
class AVCCTL;

// What a download job needs to run; the dialog fills it from its boxes or, on a
// restart, from the job's row.
struct DownloadJobSetup {
    QString key;
    QString url;
    QString playPath;
    QString folder;   // ends in the separator
    QString fileName; // name "." extension
    QString convertType;
    bool isResume = false;
};

// A download job from admission to its end: it takes the reports of its transfer
// and converter, writes them into the job's row, gives the slot back once and asks
// for the next job. It is a runner of the scheduler. Its owner deletes it with
// deleteLater() after closeRequested: the report that ended it is still returning.
class DownloadJob : public JobRunner {
    Q_OBJECT
public:
    explicit DownloadJob(JobHost& host, QObject* parent = nullptr);
    ~DownloadJob() override;

    // Admission and transfer start. False when no slot was free: the row is
    // "Pending..." and the job is over (closeRequested has been raised).
    bool Begin(const DownloadJobSetup& setup);

    QString FileKey() const override { return setup_.key; }
    bool IsDownloading() const override { return IsDownloading_; }
    bool IsConvertting() const override { return IsConvertting_; }
    bool transferActive() const override;
    void CancelTransfer() override;
    void StopConversion() override;
    void CloseRunner() override;

    bool isClosed() const { return closed_; }

    DownloaderIII* Downloader2;
    AVCCTL* AVCCTL1;

    // How long a finished download may take to appear on disk before the job fails.
    static constexpr int kFileWaitMs = 10000;

signals:
    // The job needs its dialog no more; raised once, never from inside one of the
    // job's own running calls.
    void closeRequested();

private:
    void Downloader2_DownloadProgress(ByteCount CurBytes);
    void Downloader2_DownloadComplete(ByteCount MaxBytes);
    void Downloader2_DownloadCancelled(ByteCount CurBytes);
    void Downloader2_DownloadError(const QString& strError);
    void tmrConvert_Timer();
    void AVCCTL1_Progress(int GrossTime, int CurrentTime);
    void AVCCTL1_Status(const QString& StatusText);

    bool ownsRow() const;
    void setRow(JobColumn column, const QString& text);
    void finish(const QString& completedText, bool resetButtons);
    void fail();
    void endJob(bool resetButtons);
    bool waitForDownloadedFile();

    // Counts the job's own calls on the stack so that a close from inside them waits.
    class CallScope;

    JobHost& host_;
    DownloadJobSetup setup_;
    QString downloadedPath_;
    QTimer tmrConvert;
    int lastPercent_ = 0;
    bool IsDownloading_ = false;
    bool IsConvertting_ = false;
    bool transferStarted_ = false;
    bool closed_ = false;
    bool closeRaised_ = false;
    int callDepth_ = 0;
};
