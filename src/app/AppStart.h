#pragma once

#include "app/HandedJobs.h"
#include "app/SingleInstance.h"
#include "app/StartRoutine.h"

#include <functional>
#include <memory>

class JobDialogs;
class JobListFile;
class JobQueue;
class MonitorLink;
class RemoteEngine;
class frmMain;
class frmOptions;

// The program's start routine over its real windows: the options window, the
// single-instance lock, the job queue with its job kinds, and the main window.
class AppStart : public StartSteps {
public:
    explicit AppStart(QString programFolder);
    ~AppStart() override;

    // The update start: shows the update wizard when a newer version is offered
    // and returns true; returns false to have the main window shown instead. The
    // wizard's remind-me-later button calls showMain.
    std::function<bool(frmOptions& options, const std::function<void()>& showMain)> updateStart;
    // Wiring of the main window's seams, run once it exists and before its load.
    std::function<void(frmMain& main)> wireMainWindow;

    // Jobs of the command line, offered once the main window is up; the jobs later starts
    // hand over join them.
    void setHandedJobs(const QList<HandedJob>& jobs) { waiting_ = jobs; }
    // For a start that found the program running: hands it the command line's jobs. Why
    // that failed; empty when it took them or there were none.
    QString handJobsOver();

    // Runs the start; the result tells whether the program goes on.
    StartOutcome run();
    // The exit status when the program must end now (an invalid download folder).
    bool mainLoadFailed() const { return loadFailed_; }

    frmOptions* options() const { return options_.get(); }
    frmMain* mainWindow() const { return main_.get(); }
    JobQueue* queue() const { return queue_.get(); }
    JobDialogs* dialogs() const { return dialogs_.get(); }
    MonitorLink* monitor() const { return monitor_.get(); }
    // The kept job list while "Keep the job list between runs" is on; null otherwise.
    JobListFile* jobListFile() const { return jobFile_.get(); }
    RemoteEngine* remoteEngine() const { return engine_.get(); }

    bool fileExists(const QString& path) override;
    void showMissedRequisite() override;
    void loadOptions() override;
    bool anotherInstanceRunning() override;
    QString monitorFileTypesSetting() override;
    bool needCheckUpdate() override;
    void runUpdateStart() override;
    void showMainWindow() override;

private:
    // Follows the option: on, the list is written from now on; off, the kept list goes.
    void keepJobList(bool on);
    void followJobList();
    // Offers the waiting jobs and these in the new-download dialog once it can be opened.
    void offerHandedJobs(const QList<HandedJob>& jobs);
    // The engine of "Remote" rows as the options have it now.
    void setUpEngine();

    QString programFolder_;
    QString monitorFileTypes_;
    std::unique_ptr<frmOptions> options_;
    std::unique_ptr<SingleInstance> instance_;
    // Outlives the jobs: calls a stopped job left (a pause) still reach the engine.
    std::unique_ptr<RemoteEngine> engine_;
    // The jobs outlive the main window.
    std::unique_ptr<JobQueue> queue_;
    std::unique_ptr<JobListFile> jobFile_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<MonitorLink> monitor_;
    std::unique_ptr<JobDialogs> dialogs_;
    QList<HandedJob> waiting_;
    bool mainLoaded_ = false;
    bool loadFailed_ = false;
    bool saveFailureShown_ = false;
};
