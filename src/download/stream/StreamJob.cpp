#include "download/stream/StreamJob.h"

#include "download/ByteCount.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamReader.h"
#include "jobs/JobListModel.h"
#include "jobs/NewJobRow.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

JobEntry StreamJobSetup::row() const
{
    JobEntry row = NewJobRow{StreamJob::kKind, fileName, sizeText, folder, url, fileName, convertType, headers}.row();
    row.Quality = quality;
    return row;
}

StreamJob::StreamJob(const JobEntry& row, JobListModel& jobs, DeleteOriginal deleteOriginal, int parallel,
                     QObject* parent)
    : JobRunner(row.Key, parent)
    , jobs_(jobs)
    , setup_{row.URL, row.Path, row.OrignalName, row.ConvertType, row.SizeSave, row.Quality, row.RequestHeaders}
    , parallel_(parallel)
    , convert_(new ConvertAfterDownload(row.Key, jobs, std::move(deleteOriginal), this))
{
    connect(convert_, &ConvertAfterDownload::progress, this, &StreamJob::reportProgress);
    connect(convert_, &ConvertAfterDownload::completed, this, &StreamJob::complete);
    connect(convert_, &ConvertAfterDownload::failed, this, &StreamJob::fail);
}

StreamJob::~StreamJob() = default;

JobQueue::RunnerFactory StreamJob::factory(DeleteOriginal deleteOriginal, Parallel parallel, StallMs stallMs)
{
    return [deleteOriginal, parallel, stallMs](const JobEntry& row, JobListModel& jobs) -> JobRunner* {
        auto* job = new StreamJob(row, jobs, deleteOriginal, parallel ? parallel() : StreamDownload::DefaultParallel);
        if (stallMs)
            job->setStallMs(stallMs());
        return job;
    };
}

JobQueue::DeleteHook StreamJob::deleteHook()
{
    return [](const JobEntry& row) {
        const QString work = StreamDownload::workFolder(row.Path + row.OrignalName);
        if (QFileInfo(work).isDir())
            QDir(work).removeRecursively();
    };
}

int StreamJob::qualityIndex(const StreamInfo& info, const QString& label)
{
    for (int i = 0; i < info.qualities.size(); ++i) {
        if (!label.isEmpty() && info.qualities[i].label() == label)
            return i;
    }
    return 0;
}

void StreamJob::run()
{
    // A restarted row saves again under its original name and size.
    setRow(JobColumn::Name, setup_.fileName);
    setRow(JobColumn::Size, setup_.sizeText);
    reader_ = new StreamReader(this);
    connect(reader_, &StreamReader::ready, this, &StreamJob::streamRead);
    connect(reader_, &StreamReader::failed, this, &StreamJob::fail);
    reader_->read(QUrl(setup_.url), setup_.headers);
}

void StreamJob::streamRead(const StreamInfo& info)
{
    if (!working())
        return;
    live_ = info.live;
    StreamSetup setup{info, qualityIndex(info, setup_.quality), setup_.headers, setup_.folder + setup_.fileName,
                      parallel_, stallMs_};
    download_ = new StreamDownload(std::move(setup), this);
    connect(download_, &StreamDownload::progress, this, &StreamJob::streamProgress);
    connect(download_, &StreamDownload::finished, this, &StreamJob::streamFinished);
    connect(download_, &StreamDownload::failed, this, &StreamJob::fail);
    // A recording stopped before its first segment leaves nothing to keep.
    connect(download_, &StreamDownload::stopped, this, [this] {
        if (endingRecording_)
            fail(QStringLiteral("Nothing was recorded"));
    });
    download_->start();
}

void StreamJob::streamProgress()
{
    if (!working())
        return;
    const qint64 bytes = download_->bytes();
    if (!clock_.isValid()) {
        // Segments kept from an earlier run do not count for the speed.
        clock_.start();
        bytesAtStart_ = bytes;
    }
    const qint64 ms = clock_.elapsed();
    setRow(JobColumn::Speed,
           QString::number(averageRate(ByteCount::fromWhole(bytes - bytesAtStart_), quint32(ms), 0)) + QStringLiteral("KB/S"));
    setRow(JobColumn::Completed, MegabytesText(bytes));
    if (live_)
        reportProgress(JobStatus::recording(int(download_->recordedSeconds())));
    else
        reportProgress(JobStatus::downloading(download_->percent()));
}

void StreamJob::streamFinished()
{
    if (!working())
        return;
    const QString target = setup_.folder + setup_.fileName;
    const QString sizeText = MegabytesText(QFileInfo(target).size());
    setRow(JobColumn::Completed, sizeText);
    setRow(JobColumn::Size, sizeText);
    setRow(JobColumn::Speed, kDash);
    if (ConvertAfterDownload::isNeeded(setup_.convertType, target))
        convert_->start(target, setup_.convertType, setup_.folder);
    else
        complete();
}

bool StreamJob::finishOnStop()
{
    if (!live_ || !download_ || !download_->isRunning() || endingRecording_ || !working())
        return false;
    endingRecording_ = true;
    download_->stop();
    return true;
}

void StreamJob::halt()
{
    if (reader_) {
        reader_->disconnect(this);
        reader_->deleteLater();
        reader_ = nullptr;
    }
    if (download_) {
        download_->disconnect(this);
        download_->abort();
        download_->deleteLater();
        download_ = nullptr;
    }
    convert_->stop();
}

void StreamJob::setRow(JobColumn column, const QString& text)
{
    jobs_.setCell(key(), column, text);
}
