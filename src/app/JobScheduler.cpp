#include "app/JobScheduler.h"

#include "app/JobListModel.h"
#include "app/JobRunner.h"
#include "app/JobStatus.h"

#include <algorithm>

JobScheduler::JobScheduler(JobListModel& jobs, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
{
}

void JobScheduler::setMaxSimultaneousJobs(int jobs)
{
    allowedProcess_ = std::clamp(jobs, 1, 20) - 1;
}

void JobScheduler::setRunnerFactory(const QString& actionType, RunnerFactory factory)
{
    factories_.insert(actionType, std::move(factory));
}

bool JobScheduler::Admit(JobRunner* runner, const QString& startStatus)
{
    const QString key = runner->FileKey();
    if (!slotFree()) {
        jobs_.setCell(key, JobColumn::Status, JobStatus::kPending);
        return false;
    }
    ++processCount_;
    runner->holdsSlot_ = true;
    jobs_.setCell(key, JobColumn::Status, startStatus);
    workingForms_.insert(key, runner);
    return true;
}

void JobScheduler::Release(JobRunner* runner)
{
    if (!runner || !runner->holdsSlot_)
        return;
    runner->holdsSlot_ = false;
    processCount_ = std::max(0, processCount_ - 1);
}

void JobScheduler::Unregister(JobRunner* runner)
{
    if (!runner)
        return;
    const auto it = workingForms_.constFind(runner->FileKey());
    if (it != workingForms_.constEnd() && it.value() == runner)
        workingForms_.remove(runner->FileKey());
}

JobRunner* JobScheduler::WorkingForm(const QString& key) const
{
    return workingForms_.value(key).data();
}

void JobScheduler::DoNextJob()
{
    if (!slotFree())
        return;
    const QString key = jobs_.firstPendingKey();
    if (!key.isEmpty())
        handOff(key);
}

bool JobScheduler::Start(const QString& key)
{
    const QString status = jobs_.cell(key, JobColumn::Status);
    if (!jobs_.contains(key) || status.contains(u'%'))
        return false;
    JobRunner* running = WorkingForm(key);
    if (running && running->holdsSlot())
        return false;
    handOff(key);
    emit commandStateChanged();
    return true;
}

void JobScheduler::Stop(const QString& key)
{
    JobRunner* runner = WorkingForm(key);
    if (!runner)
        return;
    stopWork(runner, key);
    jobs_.setCell(key, JobColumn::Status, JobStatus::kCancelled);
    jobs_.setCell(key, JobColumn::Speed, QStringLiteral(" - "));
    Release(runner);
    DoNextJob();
    emit commandStateChanged();
}

void JobScheduler::Delete(const QString& key)
{
    if (!jobs_.contains(key))
        return;
    const QString status = jobs_.cell(key, JobColumn::Status);
    JobRunner* runner = WorkingForm(key);
    if (runner && !JobStatus::isEnded(status)) {
        stopWork(runner, key);
        Release(runner);
        workingForms_.remove(key);
        runner->CloseRunner();
    }
    jobs_.removeRow(key);
    DoNextJob();
    emit commandStateChanged();
}

void JobScheduler::handOff(const QString& key)
{
    const std::optional<JobEntry> row = jobs_.entry(key);
    if (!row)
        return;
    const QString action = row->ActionType == QStringLiteral("Download") ? row->ActionType : QStringLiteral("Convert");
    const auto factory = factories_.constFind(action);
    if (factory != factories_.constEnd() && *factory)
        (*factory)(*row);
}

void JobScheduler::stopWork(JobRunner* runner, const QString& key)
{
    QPointer<JobRunner> guard(runner);
    if (jobs_.cell(key, JobColumn::ActionType) == QStringLiteral("Convert")) {
        runner->StopConversion();
        return;
    }
    const bool converting = runner->IsConvertting();
    // A transfer still connecting is cancelled too, so its late reports cannot
    // overwrite the row.
    if (runner->transferActive())
        runner->CancelTransfer();
    if (converting && guard)
        guard->StopConversion();
}
