#include "download/DownloadJob.h"

#include "app/JobHost.h"
#include "app/JobListModel.h"
#include "app/JobScheduler.h"
#include "app/JobStatus.h"
#include "convert/AVCCTL.h"
#include "download/DownloaderIII.h"
#include "download/StringOperation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>

class DownloadJob::CallScope {
public:
    explicit CallScope(DownloadJob& job)
        : job_(job)
    {
        ++job_.callDepth_;
    }
    ~CallScope()
    {
        if (--job_.callDepth_ == 0 && job_.closed_ && !job_.closeRaised_) {
            job_.closeRaised_ = true;
            emit job_.closeRequested();
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    DownloadJob& job_;
};

namespace {

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

DownloadJob::DownloadJob(JobHost& host, QObject* parent)
    : JobRunner(parent)
    , Downloader2(new DownloaderIII(this))
    , AVCCTL1(new AVCCTL(this))
    , host_(host)
{
    tmrConvert.setSingleShot(true);
    tmrConvert.setInterval(600);
    connect(&tmrConvert, &QTimer::timeout, this, &DownloadJob::tmrConvert_Timer);
    connect(Downloader2, &DownloaderIII::DownloadProgress, this, &DownloadJob::Downloader2_DownloadProgress);
    connect(Downloader2, &DownloaderIII::DownloadComplete, this, &DownloadJob::Downloader2_DownloadComplete);
    connect(Downloader2, &DownloaderIII::DownloadCancelled, this, &DownloadJob::Downloader2_DownloadCancelled);
    connect(Downloader2, &DownloaderIII::DownloadError, this, &DownloadJob::Downloader2_DownloadError);
    connect(AVCCTL1, &AVCCTL::Progress, this, &DownloadJob::AVCCTL1_Progress);
    connect(AVCCTL1, &AVCCTL::Status, this, &DownloadJob::AVCCTL1_Status);
}

DownloadJob::~DownloadJob()
{
    host_.scheduler.Release(this);
    host_.scheduler.Unregister(this);
}

bool DownloadJob::Begin(const DownloadJobSetup& setup)
{
    CallScope scope(*this);
    setup_ = setup;
    JobListModel& jobs = host_.jobs;
    if (setup_.isResume) {
        jobs.setCell(setup_.key, JobColumn::Name, jobs.cell(setup_.key, JobColumn::OrignalName));
        jobs.setCell(setup_.key, JobColumn::Size, jobs.cell(setup_.key, JobColumn::SizeSave));
        // The row keeps the play path so that a queued or restarted stream still streams.
        if (setup_.playPath.isEmpty())
            setup_.playPath = jobs.rtmpPlayPath(setup_.key);
    }
    jobs.setRtmpPlayPath(setup_.key, setup_.playPath);

    if (!host_.scheduler.Admit(this, JobStatus::kConnecting)) {
        CloseRunner();
        return false;
    }
    transferStarted_ = true;
    Downloader2->BeginDownload(setup_.url, setup_.folder + setup_.fileName, setup_.playPath);
    return true;
}

bool DownloadJob::transferActive() const
{
    return transferStarted_ && !closed_;
}

void DownloadJob::CancelTransfer()
{
    if (transferStarted_)
        Downloader2->CancelAllDownload(true);
}

void DownloadJob::StopConversion()
{
    tmrConvert.stop();
    AVCCTL1->ConvertFLVStop();
}

void DownloadJob::CloseRunner()
{
    if (closed_)
        return;
    closed_ = true;
    tmrConvert.stop();
    host_.scheduler.Unregister(this);
    if (callDepth_ == 0 && !closeRaised_) {
        closeRaised_ = true;
        emit closeRequested();
    }
}

bool DownloadJob::ownsRow() const
{
    const QString name = host_.jobs.cell(setup_.key, JobColumn::Name);
    return host_.jobs.contains(setup_.key) && !name.isEmpty() && Downloader2->Filename().contains(name);
}

void DownloadJob::setRow(JobColumn column, const QString& text)
{
    host_.jobs.setCell(setup_.key, column, text);
}

void DownloadJob::Downloader2_DownloadProgress(ByteCount CurBytes)
{
    if (closed_)
        return;
    CallScope scope(*this);
    IsDownloading_ = true;
    const bool rtmp = Downloader2->IsRtmp;
    QString percentText = QStringLiteral("unknown");
    int percent = 0;
    if (!rtmp) {
        const ByteCount size = Downloader2->FileSize();
        if (size.raw <= 0)
            return;
        percent = static_cast<int>(std::lround(CurBytes.toDouble() * 100.0 / size.toDouble()));
        percentText = QString::number(percent) + u'%';
    }
    if (rtmp || percent - lastPercent_ > 1) {
        lastPercent_ = percent;
        setRow(JobColumn::Status, JobStatus::downloading(percentText));
        setRow(JobColumn::Speed, QString::number(Downloader2->Speed) + QStringLiteral("KB/S"));
        setRow(JobColumn::Completed, MegabytesText(CurBytes.whole()));
    }
}

void DownloadJob::Downloader2_DownloadComplete(ByteCount)
{
    if (closed_)
        return;
    CallScope scope(*this);
    const QString target = Downloader2->Filename();
    const QString sizeText = MegabytesText(fileLength(target));
    if (!ownsRow())
        return;
    IsDownloading_ = false;
    transferStarted_ = false;
    downloadedPath_ = setup_.folder + host_.jobs.cell(setup_.key, JobColumn::Name);

    const QString format = setup_.convertType.toLower();
    if (format.contains(target.right(3).toLower())) {
        finish(sizeText, true);
        return;
    }
    if (setup_.convertType.contains(QStringLiteral("Original Format(No Conversion)"))) {
        // The buttons are refreshed here too, so the ended row's commands are right.
        finish(sizeText, true);
        return;
    }
    if (!waitForDownloadedFile()) {
        fail();
        return;
    }
    tmrConvert.start();
}

void DownloadJob::Downloader2_DownloadCancelled(ByteCount)
{
    if (closed_)
        return;
    CallScope scope(*this);
    transferStarted_ = false;
    if (ownsRow()) {
        IsDownloading_ = false;
        setRow(JobColumn::Completed, MegabytesText(fileLength(Downloader2->Filename())));
    }
    CloseRunner();
}

void DownloadJob::Downloader2_DownloadError(const QString&)
{
    if (closed_)
        return;
    CallScope scope(*this);
    transferStarted_ = false;
    IsDownloading_ = false;
    fail();
}

void DownloadJob::tmrConvert_Timer()
{
    if (closed_)
        return;
    CallScope scope(*this);
    tmrConvert.stop();
    setRow(JobColumn::Speed, QStringLiteral(" - "));
    AVCCTL1->ConvertFLV(setup_.convertType, downloadedPath_, setup_.folder);
}

void DownloadJob::AVCCTL1_Progress(int GrossTime, int CurrentTime)
{
    if (closed_)
        return;
    CallScope scope(*this);
    IsDownloading_ = false;
    IsConvertting_ = true;
    const int gross = GrossTime == 0 ? 120 : GrossTime;
    const int percent = static_cast<int>(std::lround(std::min(gross, CurrentTime) * 100.0 / gross));
    setRow(JobColumn::Status, JobStatus::converting(percent));
    const QString target = AVCCTL1->TargetFileName();
    if (!target.isEmpty() && target != host_.jobs.cell(setup_.key, JobColumn::Name))
        setRow(JobColumn::Name, target);
}

void DownloadJob::AVCCTL1_Status(const QString& StatusText)
{
    if (closed_)
        return;
    CallScope scope(*this);
    if (StatusText == QStringLiteral("Cancelled")) {
        IsConvertting_ = false;
        setRow(JobColumn::Status, JobStatus::kCancelled);
        setRow(JobColumn::Speed, QStringLiteral(" - "));
        return;
    }
    if (StatusText == QStringLiteral("Done")) {
        IsConvertting_ = false;
        const QString sizeText = MegabytesText(fileLength(AVCCTL1->TargetFile()));
        setRow(JobColumn::Status, JobStatus::kFinished);
        setRow(JobColumn::Completed, sizeText);
        setRow(JobColumn::Size, sizeText);
        if (host_.deleteOriginalAfterConversion && host_.deleteOriginalAfterConversion())
            QFile::remove(downloadedPath_);
        endJob(true);
        return;
    }
    // A converter error is a failed job, not a silent hang.
    IsConvertting_ = false;
    fail();
}

void DownloadJob::finish(const QString& completedText, bool resetButtons)
{
    setRow(JobColumn::Completed, completedText);
    setRow(JobColumn::Status, JobStatus::kFinished);
    setRow(JobColumn::Speed, QStringLiteral(" - "));
    endJob(resetButtons);
}

void DownloadJob::fail()
{
    if (host_.jobs.contains(setup_.key)) {
        setRow(JobColumn::Status, JobStatus::kFailed);
        setRow(JobColumn::Speed, QStringLiteral(" - "));
    }
    endJob(true);
}

void DownloadJob::endJob(bool resetButtons)
{
    host_.scheduler.Release(this);
    host_.scheduler.Unregister(this);
    CloseRunner();
    host_.scheduler.DoNextJob();
    if (resetButtons && host_.resetButtons)
        host_.resetButtons();
}

bool DownloadJob::waitForDownloadedFile()
{
    QDeadlineTimer deadline(kFileWaitMs);
    while (!QFileInfo(downloadedPath_).isFile()) {
        if (deadline.hasExpired() || closed_)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}
