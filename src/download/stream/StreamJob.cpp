/*
 * Runs a saved Stream row. run() starts a StreamReader on the row's address and headers;
 * streamRead() turns the resulting StreamInfo into a StreamDownload with the row's quality, audio,
 * parallel count and stall time. streamFinished() then hands the saved file to
 * ConvertAfterDownload or completes. Every slot checks working() first, so signals that arrive
 * after a halt are ignored, and halt releases the reader and download so the next run starts
 * fresh.
 */
#include "download/stream/StreamJob.h"

#include "download/ByteCount.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamParams.h"
#include "download/stream/StreamReader.h"
#include "jobs/NewJobRow.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// The quality label and audio language travel in StreamParams, which the constructor reads back.
JobEntry StreamJobSetup::row() const
{
    return NewJobRow{StreamJob::kKind, fileName, sizeText, folder, url, fileName, convertType,
                     std::make_shared<StreamParams>(quality, headers, audio)}
        .row();
}

// A row without StreamParams gets an empty quality and audio: the highest quality and the stream's
// default audio.
StreamJob::StreamJob(const JobEntry& row, DeleteOriginal deleteOriginal, int parallel, QObject* parent)
    : JobRunner(row.Key, parent)
    , setup_{row.URL,
             row.Path,
             row.OrignalName,
             row.ConvertType,
             row.SizeSave,
             row.params<StreamParams>() ? row.params<StreamParams>()->quality() : QString(),
             row.requestHeaders(),
             row.params<StreamParams>() ? row.params<StreamParams>()->audio() : QString()}
    , parallel_(parallel)
    , convert_(new ConvertAfterDownload(std::move(deleteOriginal), this))
{
    // Conversion outcomes become the runner's own, so a converting job completes or fails only
    // through them.
    connect(convert_, &ConvertAfterDownload::progress, this, &StreamJob::reportProgress);
    connect(convert_, &ConvertAfterDownload::completed, this, &StreamJob::complete);
    connect(convert_, &ConvertAfterDownload::failed, this, &StreamJob::fail);
}

StreamJob::~StreamJob() = default;

JobQueue::RunnerFactory StreamJob::factory(DeleteOriginal deleteOriginal, Parallel parallel, StallMs stallMs)
{
    return [deleteOriginal, parallel, stallMs](const JobEntry& row) -> JobRunner* {
        // The callbacks are read for each job created, so a changed option applies from the next
        // job on. Without them the job takes StreamDownload::DefaultParallel and the
        // TransferTiming stall default.
        auto* job = new StreamJob(row, deleteOriginal, parallel ? parallel() : StreamDownload::DefaultParallel);
        if (stallMs)
            job->setStallMs(stallMs());
        return job;
    };
}

JobQueue::DeleteHook StreamJob::deleteHook()
{
    return [](const JobEntry& row) {
        // Built from Path + OrignalName, the same path streamRead gives the download, so it finds
        // that job's segments.
        const QString work = StreamDownload::workFolder(row.Path + row.OrignalName);
        if (QFileInfo(work).isDir())
            QDir(work).removeRecursively();
    };
}

// Labels with codecs first, then without: a row saved as "1280x720, 2.50 Mbps" matches on the
// second pass. An empty label or no match gives 0, the highest after sorting.
int StreamJob::qualityIndex(const StreamInfo& info, const QString& label)
{
    // A row saved before labels named codecs still finds its quality.
    for (const bool withCodecs : {true, false}) {
        for (int i = 0; i < info.qualities.size(); ++i) {
            if (!label.isEmpty() && info.qualities[i].label(withCodecs) == label)
                return i;
        }
    }
    return 0;
}

void StreamJob::run()
{
    // A restarted row saves again under its original name and size.
    reportProgress(JobProgress::restart(setup_.fileName));
    reader_ = new StreamReader(this);
    connect(reader_, &StreamReader::ready, this, &StreamJob::streamRead);
    connect(reader_, &StreamReader::failed, this, &StreamJob::fail);
    reader_->read(QUrl(setup_.url), setup_.headers);
}

void StreamJob::streamRead(const StreamInfo& info)
{
    if (!working())
        return;
    // Kept for progress reporting and for finishOnStop.
    live_ = info.live;
    StreamSetup setup{info, qualityIndex(info, setup_.quality), setup_.headers, setup_.folder + setup_.fileName,
                      parallel_, stallMs_, setup_.audio};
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
    // The rate uses only the bytes since the first report over the time since it.
    const qint32 rate = averageRate(ByteCount::fromWhole(bytes - bytesAtStart_), quint32(clock_.elapsed()), 0);
    if (live_) {
        reportProgress(JobProgress::recording(bytes, rate, int(download_->recordedSeconds())));
        return;
    }
    // The share of the segments fetched, not of bytes: a stream's size is an estimate.
    JobProgress progress = JobProgress::transfer(bytes, -1, rate);
    progress.status = JobStatus::downloading(download_->percent());
    reportProgress(progress);
}

void StreamJob::streamFinished()
{
    if (!working())
        return;
    // The saved path can differ from folder + fileName, so the name and size come from the file
    // actually written.
    const QString target = download_->savedPath();
    // Another file had the name: the stream went beside it under a numbered one.
    JobProgress done = JobProgress::completeFile(QFileInfo(target).size());
    done.name = QFileInfo(target).fileName();
    reportProgress(done);
    if (ConvertAfterDownload::isNeeded(setup_.convertType, target))
        convert_->start(target, setup_.convertType, setup_.folder);
    else
        complete();
}

bool StreamJob::finishOnStop()
{
    // Only a running live download not already ending is stopped here; false means the stop was
    // not taken as ending a recording.
    if (!live_ || !download_ || !download_->isRunning() || endingRecording_ || !working())
        return false;
    // Set before stop() so a stopped signal raised during it already sees the recording as ending.
    endingRecording_ = true;
    download_->stop();
    return true;
}

void StreamJob::halt()
{
    if (reader_) {
        // Disconnecting before deleteLater keeps queued signals from reaching this job's slots
        // once a later run has made new objects.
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
