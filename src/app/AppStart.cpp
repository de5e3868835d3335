/*
 * Builds the running program through the steps the start routine calls: loading the options,
 * taking the single-instance lock, an optional update start, and creating the job queue, the main
 * window and the parts wired to it. run hands this object to StartInitial, and each override
 * performs one step over the real windows. Jobs from the command line or from later starts collect
 * in waiting_ until the main window has loaded, then go to the monitor one by one. The job list
 * file exists only while the setting asks for it: it is created, followed or removed as settings
 * are applied, and saved once more on teardown.
 */
#include "app/AppStart.h"

#include "app/JobDialogs.h"
#include "app/MonitorLink.h"
#include "app/frmMain.h"
#include "convert/ConvertJob.h"
#include "convert/ConvertParams.h"
#include "download/DownloadJob.h"
#include "download/FileTransferParams.h"
#include "download/RemoteJob.h"
#include "download/RemoteParams.h"
#include "download/RtmpParams.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamJob.h"
#include "download/stream/StreamParams.h"
#include "jobs/JobListFile.h"
#include "jobs/JobQueue.h"
#include "monitor/BrowserRecord.h"
#include "remote/RemoteEngine.h"
#include "settings/frmOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

AppStart::AppStart(QString programFolder)
    : programFolder_(std::move(programFolder))
{
}

namespace {

// Each params type gets its reader, so load can rebuild rows of all five parameter kinds from the
// file.
std::unique_ptr<JobListFile> openJobListFile(JobListModel& jobs)
{
    auto file = std::make_unique<JobListFile>(jobs, JobListFile::defaultPath());
    file->setParamsReader(FileTransferParams::kType, &FileTransferParams::fromJson);
    file->setParamsReader(RtmpParams::kType, &RtmpParams::fromJson);
    file->setParamsReader(StreamParams::kType, &StreamParams::fromJson);
    file->setParamsReader(ConvertParams::kType, &ConvertParams::fromJson);
    file->setParamsReader(RemoteParams::kType, &RemoteParams::fromJson);
    return file;
}

} // namespace

// The save comes first, while the queue still holds every job. The file is then dropped before the
// rest is torn down. queue_ goes before engine_ because the remote job factory and hooks were
// handed *engine_.
AppStart::~AppStart()
{
    // The list as the program leaves it: the jobs are stopped, their figures final.
    if (jobFile_)
        jobFile_->save();
    jobFile_.reset();
    // The dialogs and the monitor go before the main window they are wired to, the
    // window before the jobs it shows.
    dialogs_.reset();
    monitor_.reset();
    main_.reset();
    queue_.reset();
    engine_.reset();
}

// Runs when the main window is built and after every applied settings change, so a new address or
// token reaches later remote calls.
void AppStart::setUpEngine()
{
    engine_->setAddress(EngineAddress::check(options_->settings().RemoteAddress));
    engine_->setToken(options_->remoteToken());
}

void AppStart::keepJobList(bool on)
{
    // Nothing is done when the file's presence already matches the option, so applying unrelated
    // settings neither reopens nor rewrites the list.
    if (on == bool(jobFile_))
        return;
    if (!on) {
        // The list holds request headers: a program told to forget keeps nothing behind.
        jobFile_.reset();
        QFile::remove(JobListFile::defaultPath());
        return;
    }
    // Turning the option on does not load anything: the queue's current rows are saved at once and
    // replace what the file held.
    jobFile_ = openJobListFile(queue_->jobs());
    followJobList();
    jobFile_->save();
}

void AppStart::followJobList()
{
    // Called only once main_ exists, because the main window is the connection's context and shows
    // the message.
    jobFile_->follow();
    // Told once: a full disk would otherwise raise a message at every change.
    QObject::connect(jobFile_.get(), &JobListFile::saveFailed, main_.get(), [this](const QString& reason) {
        // std::exchange returns the old flag, so only the first failure in this object's life is
        // shown; turning the option off and on again does not reset it.
        if (std::exchange(saveFailureShown_, true))
            return;
        main_->showMessage(QStringLiteral("Tidewatch"), QStringLiteral("The job list could not be kept: ") + reason);
    });
}

QString AppStart::handJobsOver()
{
    // Empty when there is nothing to hand over or anotherInstanceRunning has not created the lock.
    // Emptying waiting_ first means a second call cannot hand the same jobs twice.
    if (waiting_.isEmpty() || !instance_)
        return {};
    return instance_->handOver(std::exchange(waiting_, {}));
}

void AppStart::offerHandedJobs(const QList<HandedJob>& jobs)
{
    // Until the main window has loaded, jobs only wait; the empty call at the end of
    // showMainWindow flushes them.
    waiting_ += jobs;
    if (!mainLoaded_)
        return;
    // Each job becomes a browser record with user set, carrying its address, referer and cookie.
    for (const HandedJob& job : std::exchange(waiting_, {})) {
        BrowserRecord record;
        record.url = job.url.toStdString();
        record.request.referer = job.referer.toStdString();
        record.request.cookie = job.cookie.toStdString();
        record.user = true;
        monitor_->OfferNamedItem(record);
    }
}

StartOutcome AppStart::run()
{
    // StartInitial gets monitorFileTypes_, which showMainWindow later copies into the main window.
    return StartInitial(*this, programFolder_, monitorFileTypes_);
}

bool AppStart::fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

void AppStart::showMissedRequisite()
{
    QMessageBox::critical(nullptr, frmMain::caption(), QStringLiteral("Missed requisite file!"), QMessageBox::Ok);
}

void AppStart::loadOptions()
{
    // options_ must exist before monitorFileTypesSetting, needCheckUpdate, runUpdateStart and
    // showMainWindow, because each of them dereferences it.
    options_ = std::make_unique<frmOptions>(programFolder_);
    options_->Form_Load();
}

bool AppStart::anotherInstanceRunning()
{
    // The lock object is kept even when another instance holds the lock, so handJobsOver can use
    // it; only the owner listens for jobs handed over by later starts.
    instance_ = SingleInstance::forThisProgram(programFolder_);
    if (!instance_->tryAcquire())
        return true;
    QObject::connect(instance_.get(), &SingleInstance::jobsHanded, instance_.get(),
                     [this](const QList<HandedJob>& jobs) { offerHandedJobs(jobs); });
    return false;
}

QString AppStart::monitorFileTypesSetting()
{
    return options_->settings().MonitorFileTypes;
}

bool AppStart::needCheckUpdate()
{
    // An empty updateStart means no update check at all.
    return updateStart && options_->NeedCheckUpdate();
}

void AppStart::runUpdateStart()
{
    // False means no wizard, so the main window is shown now; after true, the wizard's button
    // calls showMainWindow later.
    if (!updateStart(*options_, [this] { showMainWindow(); }))
        showMainWindow();
}

void AppStart::showMainWindow()
{
    // A second call only shows the existing window again.
    if (main_) {
        main_->show();
        return;
    }
    // The engine comes before the queue because the remote job factory and hooks keep a reference
    // to it.
    engine_ = std::make_unique<RemoteEngine>();
    setUpEngine();
    queue_ = std::make_unique<JobQueue>();
    frmOptions& options = *options_;
    // Transfers and stream segments count as broken after the same time without data.
    const auto stallMs = [&options] { return options.settings().StallSeconds * 1000; };
    queue_->setRunnerFactory(DownloadJob::kKind,
                             DownloadJob::factory([&options] { return options.settings().DeleteOriginal; }, stallMs,
                                                  [&options] { return options.settings().ConnectionsPerDownload; }));
    queue_->setDeleteHook(DownloadJob::kKind, DownloadJob::deleteHook());
    queue_->setRunnerFactory(StreamJob::kKind,
                             StreamJob::factory([&options] { return options.settings().DeleteOriginal; },
                                                [&options] { return StreamDownload::parallelFromSettings(options.mINI()); },
                                                stallMs));
    queue_->setDeleteHook(StreamJob::kKind, StreamJob::deleteHook());
    queue_->setRunnerFactory(ConvertJob::kKind, ConvertJob::factory());
    queue_->setRunnerFactory(RemoteJob::kKind, RemoteJob::factory(*engine_));
    queue_->setStopHook(RemoteJob::kKind, RemoteJob::stopHook(*engine_));
    queue_->setDeleteHook(RemoteJob::kKind, RemoteJob::deleteHook(*engine_));
    QString unreadableList;
    // Kept rows are loaded into the queue before the main window is built over it. A load problem
    // comes back as text and is shown only once the main window has loaded.
    if (options.settings().KeepJobList) {
        jobFile_ = openJobListFile(queue_->jobs());
        unreadableList = jobFile_->load();
        queue_->stopKept();
    }
    main_ = std::make_unique<frmMain>(*options_, *queue_);
    if (jobFile_)
        followJobList();
    main_->MonitorFileTypes = monitorFileTypes_;
    monitor_ = std::make_unique<MonitorLink>(*main_);
    dialogs_ = std::make_unique<JobDialogs>(*main_, *options_, *monitor_);
    if (wireMainWindow)
        wireMainWindow(*main_);
    // On failure mainLoaded_ stays false, so handed jobs keep waiting and the settings connection
    // is never made.
    if (!main_->Form_Load()) {
        loadFailed_ = true;
        // An invalid download folder ends the program before its loop runs on.
        QCoreApplication::exit(1);
        return;
    }
    mainLoaded_ = true;
    // Each applied change re-checks the kept list and the engine; the connection ends with the
    // main window.
    QObject::connect(options_.get(), &frmOptions::settingsApplied, main_.get(),
                     [this] {
                         keepJobList(options_->settings().KeepJobList);
                         setUpEngine();
                     });
    if (!unreadableList.isEmpty())
        main_->showMessage(QStringLiteral("Tidewatch"), unreadableList);
    offerHandedJobs({});
}
