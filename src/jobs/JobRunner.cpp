#include "jobs/JobRunner.h"

#include <utility>

JobRunner::JobRunner(QString key, QObject* parent)
    : QObject(parent)
    , key_(std::move(key))
{
}

void JobRunner::start()
{
    if (started_ || closed_)
        return;
    started_ = true;
    run();
}

void JobRunner::stop()
{
    if (closed_ || stopping_)
        return;
    stopping_ = true;
    if (started_)
        halt();
    close();
}

void JobRunner::reportProgress(const JobProgress& progress)
{
    if (working())
        emit this->progress(progress);
}

void JobRunner::reportKept(qint64 bytes)
{
    if (started_ && !closed_)
        emit progress(JobProgress::kept(bytes));
}

void JobRunner::complete()
{
    if (!working())
        return;
    stopping_ = true;
    emit completed();
    close();
}

void JobRunner::fail(const QString& reason)
{
    if (!working())
        return;
    stopping_ = true;
    emit failed(reason);
    close();
}

void JobRunner::close()
{
    if (closed_)
        return;
    closed_ = true;
    emit closed();
    deleteLater();
}
