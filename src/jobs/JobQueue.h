#pragma once

#include "jobs/JobEntry.h"
#include "jobs/JobListModel.h"
#include "jobs/JobScheduler.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class JobRunner;

// The program's jobs: the job list, the slot rule, the running runners and one runner
// factory per job kind (the row's ActionType). Owned by the program's start-up object and
// outliving every window.
//
// Every start goes through the factory of the row's kind: a new row submitted by a dialog,
// Start on an ended row, and a pending row whose turn has come (DoNextJob). The queue
// writes the row's status from the runner's reports ("Failed!" keeps the runner's reason
// for the tooltip), gives the slot back when a runner ends, and starts the next row.
//
// Adding a kind: subclass JobRunner, then
//     queue.setRunnerFactory("Stream", [](const JobEntry& row) { return new StreamJob(row); });
// and submit rows whose ActionType is "Stream".
class JobQueue : public QObject {
    Q_OBJECT
public:
    // Makes the (unstarted) runner of a row that got a slot. The row is as it was when its
    // turn came (a restart sees its last state); the runner tells the row everything through
    // its reports. Null when the row cannot run: it becomes "Failed!".
    using RunnerFactory = std::function<JobRunner*(const JobEntry& row)>;
    // What Delete also removes for a row of the kind (a download's partial file), called
    // once its runner has stopped.
    using DeleteHook = std::function<void(const JobEntry& row)>;
    // What Stop also does for a row of the kind (a job living elsewhere is paused there),
    // called once its runner has stopped; the program's end does not call it.
    using StopHook = std::function<void(const JobEntry& row)>;

    explicit JobQueue(QObject* parent = nullptr);
    // Stops the runners still at work.
    ~JobQueue() override;

    JobListModel& jobs() { return jobs_; }
    const JobListModel& jobs() const { return jobs_; }
    JobScheduler& scheduler() { return scheduler_; }
    int AllowedProcess() const { return scheduler_.AllowedProcess(); }
    int ProcessCount() const { return scheduler_.ProcessCount(); }
    void setMaxSimultaneousJobs(int jobs) { scheduler_.setMaxSimultaneousJobs(jobs); }

    void setRunnerFactory(const QString& kind, RunnerFactory factory);
    void setDeleteHook(const QString& kind, DeleteHook hook);
    void setStopHook(const QString& kind, StopHook hook);

    // Adds the row under a new key (row.Key is ignored) and returns the key.
    QString add(JobEntry row);
    // Adds the row and starts it (or leaves it "Pending..." while no slot is free).
    QString submit(JobEntry row);

    // The runner at work on the row; null when none.
    JobRunner* runner(const QString& key) const;

    // Start on a row; false when refused: the row shows a percentage, or a runner is still
    // at work on it.
    bool Start(const QString& key);
    // Stops the row's runner: the row becomes "Cancelled!" and the next row starts. Nothing
    // when no runner works on it. A runner that finishes on stop (a live recording) keeps
    // its slot and reports its end as usual.
    void Stop(const QString& key);
    // Rows read back from the kept list come back stopped ("Cancelled!") while the work of
    // some kinds lives on elsewhere (an engine kept downloading): each such row's Stop hook
    // runs, so what the row says holds there too.
    void stopKept();
    // Removes the row, stopping its runner first.
    void Delete(const QString& key);
    // Starts the first pending row when a slot is free.
    void DoNextJob();
    // The program ends: every runner stops; no row changes and nothing more starts.
    void closeAll();

signals:
    // A row was added by add() or submit().
    void rowAdded(const QString& key);
    // A runner took a slot and started.
    void runnerStarted(const QString& key);
    // A job has finished ("Finished! ").
    void jobFinished(const QString& key);
    // A row's commands may have changed (a runner ended, a row went pending, a command ran).
    void commandStateChanged();

private:
    void handOff(const QString& key);
    void ended(JobRunner* runner, const JobStatus& status);
    // Drops the runner from the working ones and gives its slot back; false when it was not there.
    bool forget(JobRunner* runner);

    JobListModel jobs_;
    JobScheduler scheduler_;
    QHash<QString, RunnerFactory> factories_;
    QHash<QString, DeleteHook> deleteHooks_;
    QHash<QString, StopHook> stopHooks_;
    QHash<QString, JobRunner*> runners_;
    bool closing_ = false;
};
