#include "app/AppStart.h"

#include "app/JobDialogs.h"
#include "app/MonitorLink.h"
#include "app/frmMain.h"
#include "convert/ConvertJob.h"
#include "download/DownloadJob.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamJob.h"
#include "jobs/JobQueue.h"
#include "settings/frmOptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

AppStart::AppStart(QString programFolder)
    : programFolder_(std::move(programFolder))
{
}

AppStart::~AppStart()
{
    // The dialogs and the monitor go before the main window they are wired to, the
    // window before the jobs it shows.
    dialogs_.reset();
    monitor_.reset();
    main_.reset();
    queue_.reset();
}

StartOutcome AppStart::run()
{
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
    options_ = std::make_unique<frmOptions>(programFolder_);
    options_->Form_Load();
}

bool AppStart::anotherInstanceRunning()
{
    instance_ = SingleInstance::forThisProgram(programFolder_);
    return !instance_->tryAcquire();
}

QString AppStart::monitorFileTypesSetting()
{
    return options_->settings().MonitorFileTypes;
}

bool AppStart::needCheckUpdate()
{
    return updateStart && options_->NeedCheckUpdate();
}

void AppStart::runUpdateStart()
{
    if (!updateStart(*options_, [this] { showMainWindow(); }))
        showMainWindow();
}

void AppStart::showMainWindow()
{
    if (main_) {
        main_->show();
        return;
    }
    queue_ = std::make_unique<JobQueue>();
    frmOptions& options = *options_;
    // Transfers and stream segments count as broken after the same time without data.
    const auto stallMs = [&options] { return options.settings().StallSeconds * 1000; };
    queue_->setRunnerFactory(DownloadJob::kKind,
                             DownloadJob::factory([&options] { return options.settings().DeleteOriginal; }, stallMs));
    queue_->setDeleteHook(DownloadJob::kKind, DownloadJob::deleteHook());
    queue_->setRunnerFactory(StreamJob::kKind,
                             StreamJob::factory([&options] { return options.settings().DeleteOriginal; },
                                                [&options] { return StreamDownload::parallelFromSettings(options.mINI()); },
                                                stallMs));
    queue_->setDeleteHook(StreamJob::kKind, StreamJob::deleteHook());
    queue_->setRunnerFactory(ConvertJob::kKind, ConvertJob::factory());
    main_ = std::make_unique<frmMain>(*options_, *queue_);
    main_->MonitorFileTypes = monitorFileTypes_;
    monitor_ = std::make_unique<MonitorLink>(*main_);
    dialogs_ = std::make_unique<JobDialogs>(*main_, *options_, *monitor_);
    if (wireMainWindow)
        wireMainWindow(*main_);
    if (!main_->Form_Load()) {
        loadFailed_ = true;
        // An invalid download folder ends the program before its loop runs on.
        QCoreApplication::exit(1);
    }
}
