#pragma once

#include "app/AppStart.h"
#include "app/frmMain.h"
#include "support/ProgramSandbox.h"

#include <QString>
#include <QTimer>

#include <memory>

// The program started in-process from `folder`: the given site words monitored (every site
// by default), the ad filter at `minSeconds`, no update check, new jobs started at once into
// `downloads`, and no capture (its start timer stopped), so that the test is the only source
// of what is detected. Null when it does not reach its main window.
inline std::unique_ptr<AppStart> startQuietProgram(ProgramSandbox& folder, const QString& downloads, int minSeconds,
                                                   const QString& sites = QStringLiteral("*"))
{
    const QByteArray settings = QStringLiteral("[General]\nCheck for update automatically=0\n[Monitor]\n"
                                               "Enable Advertising Filter=1\nFileSize=%1\nSites=%3\n[Download]\n"
                                               "Default location=%2\nDownload immediately=1\n")
                                    .arg(QString::number(minSeconds), downloads, sites)
                                    .toUtf8();
    if (!folder.lay(settings, QStringLiteral(TW_PROGRAM_DIR "Core.dll")))
        return nullptr;
    auto start = std::make_unique<AppStart>(folder.program());
    if (start->run() != StartOutcome::MainShown)
        return nullptr;
    start->mainWindow()->tmrStart().stop();
    return start;
}

// Ends a program a test started without ending the test's process.
inline void endQuietProgram(std::unique_ptr<AppStart>& start)
{
    if (start && start->mainWindow())
        start->mainWindow()->endProcess = [] {};
    start.reset();
}
