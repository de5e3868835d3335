#include "download/DownloadJob.h"

#include "download/DownloaderIII.h"
#include "download/FileTransferParams.h"
#include "download/RtmpParams.h"
#include "download/PartialFile.h"
#include "jobs/NewJobRow.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// What a stopped transfer keeps: the bytes in its partial file, which wait there for a
// resume; the target's when there is no partial file (an RTMP stream, a transfer that ended).
qint64 keptLength(const QString& target)
{
    const QFileInfo partial(PartialFile::pathOf(target));
    return partial.isFile() ? partial.size() : fileLength(target);
}

QString playPathOf(const JobEntry& row)
{
    const auto* rtmp = row.params<RtmpParams>();
    return rtmp ? rtmp->playPath() : QString();
}

// A refusal of a job that sends the page's cookie most likely means the cookie has run out
// (a kept job started again days later): the reason says what helps.
QString failureReason(const QString& error, bool sentCookie)
{
    const bool refused = error.startsWith(QStringLiteral("401")) || error.startsWith(QStringLiteral("403"));
    if (!refused || !sentCookie)
        return error;
    return error + QStringLiteral(": the site refuses the cookie this job kept; offer the video again from its page "
                                  "for a fresh one");
}

} // namespace

JobEntry DownloadJobSetup::row() const
{
    JobParamsPtr params;
    if (playPath.isEmpty())
        params = std::make_shared<FileTransferParams>(headers);
    else
        params = std::make_shared<RtmpParams>(playPath);
    return NewJobRow{DownloadJob::kKind, fileName, sizeText, folder, url, fileName, convertType, params}.row();
}

DownloadJob::DownloadJob(const JobEntry& row, DeleteOriginal deleteOriginal, QObject* parent)
    : JobRunner(row.Key, parent)
    , setup_{row.URL, playPathOf(row), row.Path, row.OrignalName, row.ConvertType, row.SizeSave, row.requestHeaders()}
    , Downloader2(new DownloaderIII(this))
    , convert_(new ConvertAfterDownload(std::move(deleteOriginal), this))
{
    connect(Downloader2, &DownloaderIII::DownloadProgress, this, &DownloadJob::Downloader2_DownloadProgress);
    connect(Downloader2, &DownloaderIII::DownloadComplete, this, &DownloadJob::Downloader2_DownloadComplete);
    connect(Downloader2, &DownloaderIII::DownloadCancelled, this, &DownloadJob::Downloader2_DownloadCancelled);
    connect(Downloader2, &DownloaderIII::DownloadError, this, &DownloadJob::Downloader2_DownloadError);
    connect(Downloader2, &DownloaderIII::DownloadRetrying, this, &DownloadJob::Downloader2_DownloadRetrying);
    connect(convert_, &ConvertAfterDownload::progress, this, [this](const JobProgress& progress) {
        IsDownloading_ = false;
        reportProgress(progress);
    });
    connect(convert_, &ConvertAfterDownload::completed, this, &DownloadJob::complete);
    connect(convert_, &ConvertAfterDownload::failed, this, &DownloadJob::fail);
}

DownloadJob::~DownloadJob() = default;

JobQueue::RunnerFactory DownloadJob::factory(DeleteOriginal deleteOriginal, StallMs stallMs, Connections connections)
{
    return [deleteOriginal, stallMs, connections](const JobEntry& row) -> JobRunner* {
        auto* job = new DownloadJob(row, deleteOriginal);
        if (stallMs)
            job->setStallMs(stallMs());
        if (connections)
            job->setConnections(connections());
        return job;
    };
}

void DownloadJob::setStallMs(int ms)
{
    Downloader2->Timing.stallMs = ms;
}

void DownloadJob::setConnections(int connections)
{
    Downloader2->Connections = connections;
}

JobQueue::DeleteHook DownloadJob::deleteHook()
{
    return [](const JobEntry& row) {
        // rtmpdump writes under the target name and keeps no partial file.
        if (!row.params<RtmpParams>())
            PartialFile::remove(row.Path + row.OrignalName);
    };
}

void DownloadJob::run()
{
    // A restarted row downloads again under its original name and size.
    reportProgress(JobProgress::restart(setup_.fileName));
    transferStarted_ = true;
    Downloader2->RequestHeaders = setup_.headers;
    Downloader2->BeginDownload(setup_.url, setup_.folder + setup_.fileName, setup_.playPath);
}

void DownloadJob::halt()
{
    // A transfer still connecting is cancelled too, so its late reports cannot reach the row.
    if (transferStarted_)
        Downloader2->CancelAllDownload(true);
    convert_->stop();
}

void DownloadJob::Downloader2_DownloadProgress(ByteCount CurBytes)
{
    if (!working())
        return;
    IsDownloading_ = true;
    const qint64 total = Downloader2->IsRtmp ? -1 : Downloader2->FileSize().whole();
    if (!Downloader2->IsRtmp && total <= 0)
        return;
    const JobProgress progress = JobProgress::transfer(CurBytes.whole(), total, Downloader2->Speed);
    // The row follows an HTTP transfer in steps of more than one percent.
    const int percent = progress.status.percent();
    if (percent < 0 || percent - lastPercent_ > 1) {
        lastPercent_ = std::max(percent, 0);
        reportProgress(progress);
    }
}

void DownloadJob::Downloader2_DownloadComplete(ByteCount)
{
    if (!working())
        return;
    const QString target = Downloader2->SavedPath();
    // Another file had the name: the download went beside it under a numbered one.
    JobProgress named;
    named.name = QFileInfo(target).fileName();
    reportProgress(named);
    IsDownloading_ = false;
    transferStarted_ = false;
    if (!ConvertAfterDownload::isNeeded(setup_.convertType, target)) {
        reportProgress(JobProgress::kept(fileLength(target)));
        complete();
        return;
    }
    convert_->start(target, setup_.convertType, setup_.folder);
}

void DownloadJob::Downloader2_DownloadCancelled(ByteCount)
{
    // Only our own stop cancels: the row keeps what is on disk.
    transferStarted_ = false;
    IsDownloading_ = false;
    reportKept(keptLength(Downloader2->Filename()));
}

void DownloadJob::Downloader2_DownloadError(const QString& strError)
{
    transferStarted_ = false;
    IsDownloading_ = false;
    fail(failureReason(strError, setup_.headers.contains("Cookie")));
}

void DownloadJob::Downloader2_DownloadRetrying(int Retry, int WaitMs, const QString& strReason)
{
    if (!working())
        return;
    reportProgress(JobProgress::retrying(Retry, int(Downloader2->Timing.retryWaitsMs.size()), WaitMs, strReason));
    // The next progress report shows the percentage again.
    lastPercent_ = -2;
}
