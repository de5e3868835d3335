#pragma once

#include "app/JobEntry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class JobListModel;
class JobRunner;

// Job slots, the next pending job, and the Start, Stop and Delete commands.
// Runners take a slot with Admit and give it back once with Release.
class JobScheduler : public QObject {
    Q_OBJECT
public:
    // Hands a row to a new runner (a hidden dialog that restarts the job).
    using RunnerFactory = std::function<void(const JobEntry&)>;

    explicit JobScheduler(JobListModel& jobs, QObject* parent = nullptr);

    // "Max simultaneous jobs"; the slot rule compares against this minus one.
    void setMaxSimultaneousJobs(int jobs);
    int AllowedProcess() const { return allowedProcess_; }
    int ProcessCount() const { return processCount_; }
    bool slotFree() const { return processCount_ <= allowedProcess_; }

    void setRunnerFactory(const QString& actionType, RunnerFactory factory);

    // Admission: takes a slot, writes `startStatus` and enters the runner in the
    // working runners under its key. With no slot free the row becomes
    // "Pending..." and false is returned; the runner then closes itself.
    bool Admit(JobRunner* runner, const QString& startStatus);
    // Gives the runner's slot back; a second call does nothing.
    void Release(JobRunner* runner);
    // Forgets the runner unless another runner took its key meanwhile.
    void Unregister(JobRunner* runner);
    JobRunner* WorkingForm(const QString& key) const;

    void DoNextJob();
    // False when refused: the row shows a percentage or a runner is still at work.
    bool Start(const QString& key);
    void Stop(const QString& key);
    void Delete(const QString& key);

signals:
    // The command buttons should be refreshed from the selected row.
    void commandStateChanged();

private:
    void handOff(const QString& key);
    void stopWork(JobRunner* runner, const QString& key);

    JobListModel& jobs_;
    int allowedProcess_ = 1;
    int processCount_ = 0;
    QHash<QString, QPointer<JobRunner>> workingForms_;
    QHash<QString, RunnerFactory> factories_;
};
