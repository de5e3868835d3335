#include "download/ConvertAfterDownload.h"

#include "convert/AVCCTL.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

ConvertAfterDownload::ConvertAfterDownload(DeleteOriginal deleteOriginal, QObject* parent)
    : QObject(parent)
    , deleteOriginal_(std::move(deleteOriginal))
    , converter_(new AVCCTL(this))
{
    startDelay_.setSingleShot(true);
    startDelay_.setInterval(600);
    fileWait_.setInterval(50);
    connect(&startDelay_, &QTimer::timeout, this, &ConvertAfterDownload::convert);
    connect(&fileWait_, &QTimer::timeout, this, &ConvertAfterDownload::waitForFile);
    connect(converter_, &AVCCTL::Progress, this, &ConvertAfterDownload::converterProgress);
    connect(converter_, &AVCCTL::Status, this, &ConvertAfterDownload::converterStatus);
}

ConvertAfterDownload::~ConvertAfterDownload() = default;

bool ConvertAfterDownload::isNeeded(const QString& convertType, const QString& downloadedFile)
{
    return !convertType.toLower().contains(downloadedFile.right(3).toLower())
           && !convertType.contains(QStringLiteral("Original Format(No Conversion)"));
}

void ConvertAfterDownload::start(const QString& downloadedPath, const QString& convertType, const QString& folder)
{
    downloadedPath_ = downloadedPath;
    convertType_ = convertType;
    folder_ = folder;
    active_ = true;
    fileDeadline_.setRemainingTime(kFileWaitMs);
    fileWait_.start();
    waitForFile();
}

void ConvertAfterDownload::stop()
{
    active_ = false;
    startDelay_.stop();
    fileWait_.stop();
    if (converting_)
        converter_->ConvertFLVStop();
    converting_ = false;
}

void ConvertAfterDownload::waitForFile()
{
    if (QFileInfo(downloadedPath_).isFile()) {
        fileWait_.stop();
        startDelay_.start();
    } else if (fileDeadline_.hasExpired()) {
        fileWait_.stop();
        active_ = false;
        emit failed(QStringLiteral("The downloaded file \"%1\" did not appear").arg(downloadedPath_));
    }
}

void ConvertAfterDownload::convert()
{
    if (!active_)
        return;
    JobProgress idle;
    idle.rate = JobProgress::kIdle;
    emit progress(idle);
    converter_->ConvertFLV(convertType_, downloadedPath_, folder_);
}

void ConvertAfterDownload::converterProgress(int GrossTime, int CurrentTime)
{
    if (!active_)
        return;
    converting_ = true;
    const int gross = GrossTime == 0 ? 120 : GrossTime;
    JobProgress p{JobStatus::converting(static_cast<int>(std::lround(std::min(gross, CurrentTime) * 100.0 / gross)))};
    p.name = converter_->TargetFileName();
    emit progress(p);
}

void ConvertAfterDownload::converterStatus(const QString& StatusText)
{
    converting_ = false;
    if (!active_ || StatusText == QStringLiteral("Cancelled"))
        return; // only our own stop cancels a conversion
    active_ = false;
    if (StatusText == QStringLiteral("Done")) {
        // A conversion that ends before its first progress report still names its file.
        JobProgress done = JobProgress::completeFile(QFileInfo(converter_->TargetFile()).size());
        done.name = converter_->TargetFileName();
        emit progress(done);
        if (deleteOriginal_ && deleteOriginal_())
            QFile::remove(downloadedPath_);
        emit completed();
        return;
    }
    // A converter error is a failed job, not a silent hang.
    emit failed(StatusText);
}
