#include "jobs/JobQueue.h"

#include "jobs/JobRunner.h"

namespace {

// A row whose job no longer moves data.
JobProgress idle()
{
    JobProgress p;
    p.rate = JobProgress::kIdle;
    return p;
}

} // namespace

JobQueue::JobQueue(QObject* parent)
    : QObject(parent)
{
}

JobQueue::~JobQueue()
{
    closeAll();
    // The runners go before the list they write into.
    const QList<JobRunner*> runners = findChildren<JobRunner*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(runners);
}

void JobQueue::setRunnerFactory(const QString& kind, RunnerFactory factory)
{
    if (factory)
        factories_.insert(kind, std::move(factory));
    else
        factories_.remove(kind);
}

namespace {

template <class Hook>
void setHook(QHash<QString, Hook>& hooks, const QString& kind, Hook hook)
{
    if (hook)
        hooks.insert(kind, std::move(hook));
    else
        hooks.remove(kind);
}

} // namespace

void JobQueue::setDeleteHook(const QString& kind, DeleteHook hook)
{
    setHook(deleteHooks_, kind, std::move(hook));
}

void JobQueue::setStopHook(const QString& kind, StopHook hook)
{
    setHook(stopHooks_, kind, std::move(hook));
}

QString JobQueue::add(JobEntry row)
{
    row.Key = jobs_.newKey();
    jobs_.addEntry(row);
    emit rowAdded(row.Key);
    return row.Key;
}

QString JobQueue::submit(JobEntry row)
{
    const QString key = add(std::move(row));
    if (!closing_)
        handOff(key);
    return key;
}

JobRunner* JobQueue::runner(const QString& key) const
{
    return runners_.value(key);
}

bool JobQueue::Start(const QString& key)
{
    if (closing_ || !jobs_.contains(key) || jobs_.status(key).showsPercent() || runners_.contains(key))
        return false;
    handOff(key);
    emit commandStateChanged();
    return true;
}

void JobQueue::Stop(const QString& key)
{
    JobRunner* runner = runners_.value(key);
    if (!runner)
        return;
    if (runner->finishOnStop()) {
        emit commandStateChanged();
        return;
    }
    forget(runner);
    runner->stop();
    const std::optional<JobEntry> row = jobs_.entry(key);
    if (const auto hook = stopHooks_.constFind(row->ActionType); hook != stopHooks_.constEnd())
        (*hook)(*row);
    jobs_.setStatus(key, JobStatus::Kind::Cancelled);
    jobs_.applyProgress(key, idle());
    DoNextJob();
    emit commandStateChanged();
}

void JobQueue::stopKept()
{
    for (int i = 0; i < jobs_.count(); ++i) {
        const QString key = jobs_.keyAt(i);
        const std::optional<JobEntry> row = jobs_.entry(key);
        if (runners_.contains(key) || row->Status.kind() != JobStatus::Kind::Cancelled)
            continue;
        if (const auto hook = stopHooks_.constFind(row->ActionType); hook != stopHooks_.constEnd())
            (*hook)(*row);
    }
}

void JobQueue::Delete(const QString& key)
{
    if (!jobs_.contains(key))
        return;
    if (JobRunner* runner = runners_.value(key)) {
        forget(runner);
        runner->stop();
    }
    const std::optional<JobEntry> row = jobs_.entry(key);
    if (const auto hook = deleteHooks_.constFind(row->ActionType); hook != deleteHooks_.constEnd())
        (*hook)(*row);
    jobs_.removeRow(key);
    DoNextJob();
    emit commandStateChanged();
}

void JobQueue::DoNextJob()
{
    if (closing_)
        return;
    const QString key = scheduler_.nextJob(jobs_);
    if (!key.isEmpty())
        handOff(key);
}

void JobQueue::closeAll()
{
    closing_ = true;
    const QList<JobRunner*> runners = runners_.values();
    for (JobRunner* runner : runners) {
        forget(runner);
        runner->stop();
    }
}

void JobQueue::handOff(const QString& key)
{
    const std::optional<JobEntry> row = jobs_.entry(key);
    if (!row)
        return;
    if (!scheduler_.slotFree()) {
        jobs_.setStatus(key, JobStatus::Kind::Pending);
        emit commandStateChanged();
        return;
    }
    const auto factory = factories_.constFind(row->ActionType);
    JobRunner* runner = factory == factories_.constEnd() ? nullptr : (*factory)(*row);
    if (!runner) {
        jobs_.setStatus(key, JobStatus::failed(QStringLiteral("No runner for jobs of kind \"%1\"").arg(row->ActionType)));
        return;
    }
    runner->setParent(this);
    scheduler_.takeSlot();
    runners_.insert(key, runner);
    jobs_.setStatus(key, runner->startStatus());
    connect(runner, &JobRunner::progress, this, [this, key](const JobProgress& progress) { jobs_.applyProgress(key, progress); });
    connect(runner, &JobRunner::completed, this, [this, runner] { ended(runner, JobStatus::Kind::Finished); });
    connect(runner, &JobRunner::failed, this,
            [this, runner](const QString& reason) { ended(runner, JobStatus::failed(reason)); });
    connect(runner, &JobRunner::closed, this, [this, runner] { forget(runner); });
    emit runnerStarted(key);
    runner->start();
}

void JobQueue::ended(JobRunner* runner, const JobStatus& status)
{
    const QString key = runner->key();
    if (!forget(runner))
        return;
    jobs_.setStatus(key, status);
    if (status.kind() == JobStatus::Kind::Failed)
        jobs_.applyProgress(key, idle());
    if (status.kind() == JobStatus::Kind::Finished)
        emit jobFinished(key);
    DoNextJob();
    emit commandStateChanged();
}

bool JobQueue::forget(JobRunner* runner)
{
    const auto it = runners_.find(runner->key());
    if (it == runners_.end() || it.value() != runner)
        return false;
    runners_.erase(it);
    scheduler_.giveSlot();
    return true;
}
