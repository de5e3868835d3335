#include "download/DownloadJob.h"

#include "convert/AVCCTL.h"
#include "download/DownloaderIII.h"
#include "download/PartialFile.h"
#include "jobs/JobListModel.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString kDash = QStringLiteral(" - ");

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

JobEntry DownloadJobSetup::row() const
{
    JobEntry row;
    row.Name = fileName;
    row.Size = sizeText;
    row.Path = folder;
    row.URL = url;
    row.OrignalName = fileName;
    row.ConvertType = convertType;
    row.ActionType = DownloadJob::kKind;
    row.SizeSave = sizeText;
    row.RtmpPlayPath = playPath;
    row.RequestHeaders = headers;
    return row;
}

DownloadJob::DownloadJob(const JobEntry& row, JobListModel& jobs, DeleteOriginal deleteOriginal, QObject* parent)
    : JobRunner(row.Key, parent)
    , jobs_(jobs)
    , deleteOriginal_(std::move(deleteOriginal))
    , setup_{row.URL, row.RtmpPlayPath, row.Path, row.OrignalName, row.ConvertType, row.SizeSave, row.RequestHeaders}
    , Downloader2(new DownloaderIII(this))
    , AVCCTL1(new AVCCTL(this))
{
    tmrConvert.setSingleShot(true);
    tmrConvert.setInterval(600);
    fileWait_.setInterval(50);
    connect(&tmrConvert, &QTimer::timeout, this, &DownloadJob::tmrConvert_Timer);
    connect(&fileWait_, &QTimer::timeout, this, &DownloadJob::waitForDownloadedFile);
    connect(Downloader2, &DownloaderIII::DownloadProgress, this, &DownloadJob::Downloader2_DownloadProgress);
    connect(Downloader2, &DownloaderIII::DownloadComplete, this, &DownloadJob::Downloader2_DownloadComplete);
    connect(Downloader2, &DownloaderIII::DownloadCancelled, this, &DownloadJob::Downloader2_DownloadCancelled);
    connect(Downloader2, &DownloaderIII::DownloadError, this, &DownloadJob::Downloader2_DownloadError);
    connect(Downloader2, &DownloaderIII::DownloadRetrying, this, &DownloadJob::Downloader2_DownloadRetrying);
    connect(AVCCTL1, &AVCCTL::Progress, this, &DownloadJob::AVCCTL1_Progress);
    connect(AVCCTL1, &AVCCTL::Status, this, &DownloadJob::AVCCTL1_Status);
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
    Downloader2->BeginDownload(setup_.url, setup_.folder + setup_.fileName, setup_.playPath);
}

void DownloadJob::halt()
{
    tmrConvert.stop();
    fileWait_.stop();
    // A transfer still connecting is cancelled too, so its late reports cannot reach the row.
    if (transferStarted_)
        Downloader2->CancelAllDownload(true);
    if (IsConvertting_)
        AVCCTL1->ConvertFLVStop();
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
    const QString target = Downloader2->Filename();
    const QString sizeText = MegabytesText(fileLength(target));
    IsDownloading_ = false;
    transferStarted_ = false;
    downloadedPath_ = setup_.folder + jobs_.cell(key(), JobColumn::Name);

    const QString format = setup_.convertType.toLower();
    if (format.contains(target.right(3).toLower())
        || setup_.convertType.contains(QStringLiteral("Original Format(No Conversion)"))) {
        setRow(JobColumn::Completed, sizeText);
        setRow(JobColumn::Speed, kDash);
        complete();
        return;
    }
    fileDeadline_.setRemainingTime(kFileWaitMs);
    fileWait_.start();
    waitForDownloadedFile();
}

void DownloadJob::waitForDownloadedFile()
{
    if (QFileInfo(downloadedPath_).isFile()) {
        fileWait_.stop();
        tmrConvert.start();
    } else if (fileDeadline_.hasExpired()) {
        fileWait_.stop();
        fail(QStringLiteral("The downloaded file \"%1\" did not appear").arg(downloadedPath_));
    }
}

void DownloadJob::Downloader2_DownloadCancelled(ByteCount)
{
    // Only our own stop cancels: the row keeps what is on disk.
    transferStarted_ = false;
    if (ownsRow()) {
        IsDownloading_ = false;
        setRow(JobColumn::Completed, MegabytesText(fileLength(Downloader2->Filename())));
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

void DownloadJob::tmrConvert_Timer()
{
    if (!working())
        return;
    setRow(JobColumn::Speed, kDash);
    AVCCTL1->ConvertFLV(setup_.convertType, downloadedPath_, setup_.folder);
}

void DownloadJob::AVCCTL1_Progress(int GrossTime, int CurrentTime)
{
    if (!working())
        return;
    IsDownloading_ = false;
    IsConvertting_ = true;
    const int gross = GrossTime == 0 ? 120 : GrossTime;
    reportProgress(JobStatus::converting(static_cast<int>(std::lround(std::min(gross, CurrentTime) * 100.0 / gross))));
    showConvertedName();
}

void DownloadJob::showConvertedName()
{
    const QString target = AVCCTL1->TargetFileName();
    if (!target.isEmpty() && target != jobs_.cell(key(), JobColumn::Name))
        setRow(JobColumn::Name, target);
}

void DownloadJob::AVCCTL1_Status(const QString& StatusText)
{
    IsConvertting_ = false;
    if (!working() || StatusText == QStringLiteral("Cancelled"))
        return; // only our own stop cancels a conversion
    if (StatusText == QStringLiteral("Done")) {
        // A conversion that ends before its first progress report still names its file.
        showConvertedName();
        const QString sizeText = MegabytesText(fileLength(AVCCTL1->TargetFile()));
        setRow(JobColumn::Completed, sizeText);
        setRow(JobColumn::Size, sizeText);
        if (deleteOriginal_ && deleteOriginal_())
            QFile::remove(downloadedPath_);
        complete();
        return;
    }
    // A converter error is a failed job, not a silent hang.
    fail(StatusText);
}
