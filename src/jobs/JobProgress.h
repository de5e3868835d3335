#pragma once

#include "jobs/JobStatus.h"

#include <QMetaType>
#include <QString>

#include <utility>

// What a runner reports while it works, as numbers: the job list alone turns them into the
// row's texts ("12.34MB", "419KB/S", "Downloading (42%)"). A field left at its default
// leaves that part of the row as it is.
struct JobProgress {
    // A rate that is not reported: the speed stays (on a new row: empty).
    static constexpr qint32 kRateUnreported = -2;
    // No data moves (finished, stopped, converting): the speed shows the dash.
    static constexpr qint32 kIdle = -1;
    // The size goes back to the one shown when the row was added (a restart).
    static constexpr qint64 kOfferedSize = -2;

    JobProgress() = default;
    explicit JobProgress(JobStatus status, qint64 done = -1, qint64 total = -1, qint32 rate = kRateUnreported)
        : status(std::move(status))
        , bytesDone(done)
        , bytesTotal(total)
        , rate(rate)
    {
    }

    JobStatus status;                 // Kind::None: the state stays
    qint64 bytesDone = -1;            // -1: not reported
    qint64 bytesTotal = -1;           // -1: unknown
    qint32 rate = kRateUnreported;    // bytes per millisecond
    qint64 size = -1;                 // the job's file is complete at this length; -1: not known
    QString name;                     // the file the job produces now; empty: the name stays

    // A transfer of `done` of `total` bytes (total -1: unknown, the percentage too).
    static JobProgress transfer(qint64 done, qint64 total, qint32 rate);
    // A live stream with `seconds` recorded into `done` bytes.
    static JobProgress recording(qint64 done, qint32 rate, int seconds);
    // A transfer waiting before its retry.
    static JobProgress retrying(int retry, int retries, int waitMs, const QString& reason);
    // A job waiting `waitMs` for its engine to answer again.
    static JobProgress waitingForEngine(int waitMs, const QString& reason);
    // A row that runs again: its first name and the size first shown.
    static JobProgress restart(const QString& name);
    // The figures a job keeps at its end: `done` bytes on disk, nothing moving.
    static JobProgress kept(qint64 done);
    // The job's file is complete at `bytes`: the size and the amount done both show it.
    static JobProgress completeFile(qint64 bytes);

    bool operator==(const JobProgress&) const = default;
};

Q_DECLARE_METATYPE(JobProgress)
