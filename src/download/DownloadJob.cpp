#include "download/DownloadJob.h"

#include "download/DownloaderIII.h"
#include "download/PartialFile.h"
#include "jobs/JobListModel.h"
#include "jobs/NewJobRow.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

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

} // namespace

JobEntry DownloadJobSetup::row() const
{
    JobEntry row = NewJobRow{DownloadJob::kKind, fileName, sizeText, folder, url, fileName, convertType, headers}.row();
    row.RtmpPlayPath = playPath;
    return row;
}

DownloadJob::DownloadJob(const JobEntry& row, JobListModel& jobs, DeleteOriginal deleteOriginal, QObject* parent)
    : JobRunner(row.Key, parent)
    , jobs_(jobs)
    , setup_{row.URL, row.RtmpPlayPath, row.Path, row.OrignalName, row.ConvertType, row.SizeSave, row.RequestHeaders}
    , Downloader2(new DownloaderIII(this))
    , convert_(new ConvertAfterDownload(row.Key, jobs, std::move(deleteOriginal), this))
{
    connect(Downloader2, &DownloaderIII::DownloadProgress, this, &DownloadJob::Downloader2_DownloadProgress);
    connect(Downloader2, &DownloaderIII::DownloadComplete, this, &DownloadJob::Downloader2_DownloadComplete);
    connect(Downloader2, &DownloaderIII::DownloadCancelled, this, &DownloadJob::Downloader2_DownloadCancelled);
    connect(Downloader2, &DownloaderIII::DownloadError, this, &DownloadJob::Downloader2_DownloadError);
    connect(Downloader2, &DownloaderIII::DownloadRetrying, this, &DownloadJob::Downloader2_DownloadRetrying);
    connect(convert_, &ConvertAfterDownload::progress, this, [this](const JobStatus& status) {
        IsDownloading_ = false;
        reportProgress(status);
    });
    connect(convert_, &ConvertAfterDownload::completed, this, &DownloadJob::complete);
    connect(convert_, &ConvertAfterDownload::failed, this, &DownloadJob::fail);
}

DownloadJob::~DownloadJob() = default;

JobQueue::RunnerFactory DownloadJob::factory(DeleteOriginal deleteOriginal, StallMs stallMs)
{
    return [deleteOriginal, stallMs](const JobEntry& row, JobListModel& jobs) -> JobRunner* {
        auto* job = new DownloadJob(row, jobs, deleteOriginal);
        if (stallMs)
            job->setStallMs(stallMs());
        return job;
    };
}

void DownloadJob::setStallMs(int ms)
{
    Downloader2->Timing.stallMs = ms;
}

JobQueue::DeleteHook DownloadJob::deleteHook()
{
    return [](const JobEntry& row) {
        // rtmpdump writes under the target name and keeps no partial file.
        if (row.RtmpPlayPath.isEmpty())
            PartialFile::remove(row.Path + row.OrignalName);
    };
}

void DownloadJob::run()
{
    // A restarted row downloads again under its original name and size.
    setRow(JobColumn::Name, setup_.fileName);
    setRow(JobColumn::Size, setup_.sizeText);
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

bool DownloadJob::ownsRow() const
{
    const QString name = jobs_.cell(key(), JobColumn::Name);
    return jobs_.contains(key()) && !name.isEmpty() && Downloader2->Filename().contains(name);
}

void DownloadJob::setRow(JobColumn column, const QString& text)
{
    jobs_.setCell(key(), column, text);
}

void DownloadJob::Downloader2_DownloadProgress(ByteCount CurBytes)
{
    if (!working())
        return;
    IsDownloading_ = true;
    int percent = -1;
    if (!Downloader2->IsRtmp) {
        const ByteCount size = Downloader2->FileSize();
        if (size.raw <= 0)
            return;
        percent = static_cast<int>(std::lround(CurBytes.toDouble() * 100.0 / size.toDouble()));
    }
    if (percent < 0 || percent - lastPercent_ > 1) {
        lastPercent_ = std::max(percent, 0);
        setRow(JobColumn::Speed, QString::number(Downloader2->Speed) + QStringLiteral("KB/S"));
        setRow(JobColumn::Completed, MegabytesText(CurBytes.whole()));
        reportProgress(JobStatus::downloading(percent));
    }
}

void DownloadJob::Downloader2_DownloadComplete(ByteCount)
{
    if (!working() || !ownsRow())
        return;
    const QString target = Downloader2->SavedPath();
    // Another file had the name: the download went beside it under a numbered one.
    setRow(JobColumn::Name, QFileInfo(target).fileName());
    const QString sizeText = MegabytesText(fileLength(target));
    IsDownloading_ = false;
    transferStarted_ = false;
    if (!ConvertAfterDownload::isNeeded(setup_.convertType, target)) {
        setRow(JobColumn::Completed, sizeText);
        setRow(JobColumn::Speed, kDash);
        complete();
        return;
    }
    convert_->start(setup_.folder + jobs_.cell(key(), JobColumn::Name), setup_.convertType, setup_.folder);
}

void DownloadJob::Downloader2_DownloadCancelled(ByteCount)
{
    // Only our own stop cancels: the row keeps what is on disk.
    transferStarted_ = false;
    if (ownsRow()) {
        IsDownloading_ = false;
        setRow(JobColumn::Completed, MegabytesText(keptLength(Downloader2->Filename())));
    }
}

void DownloadJob::Downloader2_DownloadError(const QString& strError)
{
    transferStarted_ = false;
    IsDownloading_ = false;
    fail(strError);
}

void DownloadJob::Downloader2_DownloadRetrying(int Retry, int WaitMs, const QString& strReason)
{
    if (!working())
        return;
    setRow(JobColumn::Speed, kDash);
    reportProgress(JobStatus::retrying(Retry, int(Downloader2->Timing.retryWaitsMs.size()), WaitMs, strReason));
    // The next progress report shows the percentage again.
    lastPercent_ = -2;
}
