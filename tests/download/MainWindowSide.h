#pragma once

#include "MonitorRecord.h"
#include "app/JobHost.h"
#include "app/JobListModel.h"
#include "app/JobScheduler.h"
#include "download/DownloadDialogHost.h"

#include <QDir>
#include <QStringList>

// The main window's side of the dialog: a job list, its scheduler, the shared folder
// list and the options, with a record of what the dialog asked of them.
struct MainWindowSide {
    explicit MainWindowSide(const QString& root)
        : downloadPath(root + QDir::separator() + QStringLiteral("Downloads") + QDir::separator())
        , targetFolders{downloadPath, QStringLiteral("Clear")}
    {
        QDir().mkpath(downloadPath);
        settings.DefaultLocation = root + QDir::separator() + QStringLiteral("Default");
        scheduler.setMaxSimultaneousJobs(2);
    }

    QString downloadPath;
    QStringList targetFolders;
    JobListModel jobs;
    JobScheduler scheduler{jobs};
    int lastRowSelections = 0;
    int buttonRefreshes = 0;
    JobHost jobHost{jobs, scheduler, [this] { ++lastRowSelections; }, [this] { ++buttonRefreshes; },
                    [] { return false; }, {}};
    AppSettings settings;
    bool downloadImmediately = false;
    int jobListShown = 0;
    QStringList forgottenOffers;
    MonitorRecord monitor;
    DownloadDialogHost host{jobHost,
                            targetFolders,
                            [this] { return settings; },
                            [this] { return downloadImmediately; },
                            [this](bool on) { downloadImmediately = on; },
                            [this] { return downloadPath; },
                            [this] { ++jobListShown; },
                            [this](const QString& key) { forgottenOffers.append(key); },
                            &monitor.naming};
};
