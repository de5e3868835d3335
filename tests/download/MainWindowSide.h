#pragma once

#include "MonitorRecord.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloadJob.h"
#include "jobs/JobQueue.h"

#include <QDir>
#include <QStringList>

// The main window's side of the dialog: the job queue running real download jobs, the
// shared folder list and the options, with a record of what the dialog asked of them.
struct MainWindowSide {
    explicit MainWindowSide(const QString& root)
        : downloadPath(root + QDir::separator() + QStringLiteral("Downloads") + QDir::separator())
        , targetFolders{downloadPath, QStringLiteral("Clear")}
    {
        QDir().mkpath(downloadPath);
        settings.DefaultLocation = root + QDir::separator() + QStringLiteral("Default");
        queue.setMaxSimultaneousJobs(2);
        queue.setRunnerFactory(DownloadJob::kKind, DownloadJob::factory([] { return false; }));
        QObject::connect(&queue, &JobQueue::rowAdded, &queue, [this] { ++lastRowSelections; });
        QObject::connect(&queue, &JobQueue::commandStateChanged, &queue, [this] { ++buttonRefreshes; });
        QObject::connect(&queue, &JobQueue::runnerStarted, &queue, [this] { ++runnersStarted; });
    }

    QString downloadPath;
    QStringList targetFolders;
    JobQueue queue;
    JobListModel& jobs = queue.jobs();
    int lastRowSelections = 0;
    int buttonRefreshes = 0;
    int runnersStarted = 0;
    AppSettings settings;
    bool downloadImmediately = false;
    int jobListShown = 0;
    QStringList forgottenOffers;
    MonitorRecord monitor;
    DownloadDialogHost host{queue,
                            targetFolders,
                            [this] { return settings; },
                            [this] { return downloadImmediately; },
                            [this](bool on) { downloadImmediately = on; },
                            [this] { return downloadPath; },
                            [this] { ++jobListShown; },
                            [this](const QString& key) { forgottenOffers.append(key); },
                            &monitor.naming};
};
