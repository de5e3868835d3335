#pragma once

#include "download/ConvertAfterDownload.h"
#include "download/TransferTiming.h"
#include "download/stream/StreamInfo.h"
#include "jobs/JobEntry.h"
#include "jobs/JobQueue.h"
#include "jobs/JobRunner.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class StreamDownload;
class StreamReader;

// What the new-download dialog collects for a stream; row() is what it submits.
struct StreamJobSetup {
    QString url;         // the playlist or manifest
    QString folder;      // ends in the separator
    QString fileName;    // name.mp4
    QString convertType; // as for downloads
    QString sizeText;    // what the dialog showed ("~12.34MB (estimate)", "live")
    QString quality;     // the chosen StreamQuality::label(); empty: the highest
    JobHeaders headers;
    QString audio;       // the chosen audio language; empty: the stream's default

    JobEntry row() const; // ActionType "Stream"
};

// The runner of a "Stream" row: reads the playlist or manifest with the row's headers,
// picks the row's quality (the highest when it is gone), saves the stream into the row's
// folder under its original name, then converts it when the row asks for another format.
// Stop keeps the fetched segments for the next start; Stop on a live recording ends it and
// keeps what was recorded as the row's file.
class StreamJob : public JobRunner {
    Q_OBJECT
public:
    static inline const QString kKind = QStringLiteral("Stream");
    using DeleteOriginal = ConvertAfterDownload::DeleteOriginal;
    // "Segments at once", read when a job starts.
    using Parallel = std::function<int()>;
    // "Stall seconds" as the transfers take it, in ms, read when a job starts.
    using StallMs = std::function<int()>;

    StreamJob(const JobEntry& row, DeleteOriginal deleteOriginal, int parallel, QObject* parent = nullptr);
    ~StreamJob() override;

    // The queue's factory for "Stream" rows.
    static JobQueue::RunnerFactory factory(DeleteOriginal deleteOriginal, Parallel parallel = {}, StallMs stallMs = {});
    // The queue's Delete hook for "Stream" rows: the fetched segments go with the row.
    static JobQueue::DeleteHook deleteHook();

    // The quality whose label is `label`; the highest (0) when empty or not among them.
    static int qualityIndex(const StreamInfo& info, const QString& label);

    void setStallMs(int ms) { stallMs_ = ms; }

    bool isConverting() const override { return convert_->isConverting(); }
    bool finishOnStop() override;

protected:
    void run() override;
    void halt() override;

private:
    void streamRead(const StreamInfo& info);
    void streamProgress();
    void streamFinished();

    StreamJobSetup setup_;
    int parallel_;
    int stallMs_ = TransferTiming{}.stallMs;
    StreamReader* reader_ = nullptr;
    StreamDownload* download_ = nullptr;
    ConvertAfterDownload* convert_;
    QElapsedTimer clock_;
    qint64 bytesAtStart_ = 0;
    bool live_ = false;
    bool endingRecording_ = false;
};
