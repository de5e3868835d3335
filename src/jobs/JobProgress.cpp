#include "jobs/JobProgress.h"

#include <cmath>

JobProgress JobProgress::transfer(qint64 done, qint64 total, qint32 rate)
{
    const int percent = total > 0 ? int(std::lround(double(done) * 100.0 / double(total))) : -1;
    return JobProgress(JobStatus::downloading(percent), done, total, rate);
}

JobProgress JobProgress::recording(qint64 done, qint32 rate, int seconds)
{
    return JobProgress(JobStatus::recording(seconds), done, -1, rate);
}

JobProgress JobProgress::retrying(int retry, int retries, int waitMs, const QString& reason)
{
    JobProgress p(JobStatus::retrying(retry, retries, waitMs, reason));
    p.rate = kIdle;
    return p;
}

JobProgress JobProgress::waitingForEngine(int waitMs, const QString& reason)
{
    return retrying(0, 0, waitMs, reason);
}

JobProgress JobProgress::restart(const QString& name)
{
    JobProgress p;
    p.size = kOfferedSize;
    p.name = name;
    return p;
}

JobProgress JobProgress::kept(qint64 done)
{
    JobProgress p;
    p.bytesDone = done;
    p.rate = kIdle;
    return p;
}

JobProgress JobProgress::completeFile(qint64 bytes)
{
    JobProgress p = kept(bytes);
    p.size = bytes;
    return p;
}
