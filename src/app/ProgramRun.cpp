#include "app/ProgramRun.h"

#include "app/AppStart.h"
#include "app/frmMain.h"
#include "platform/PlatformMessageBoxes.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignal.h"
#include "update/UpdateStart.h"

#include <QApplication>

#include <cstdio>

int runProgram(const std::function<void(AppStart& start)>& started, const QList<HandedJob>& jobs)
{
    QApplication::setApplicationName(QStringLiteral("Tidewatch"));
    QApplication::setApplicationVersion(QStringLiteral(TIDEWATCH_VERSION));
    // Hidden to the tray is not the end: only the main window's unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPlatformMessageBoxes();
    // SIGTERM ends the program in order, as a confirmed close of the main window does:
    // converters stopped, capture off, HTTP transfers leaving their partial files, the kept
    // job list written.
    TerminationSignal termination;

    AppStart start(ProgramFolder::path());
    start.setHandedJobs(jobs);
    // Connected before the start routine, which may wait in a dialog of its own.
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignal::terminationRequested, qApp, [&start, &terminated] {
        terminated = true;
        frmMain* main = start.mainWindow();
        if (main) {
            main->askYesNo = [](const QString&) { return true; }; // nobody is there to answer
            if (main->Form_Unload())
                return;
        }
        QApplication::quit();
    });
    start.updateStart = [](frmOptions&, const std::function<void()>& showMain) { return UpdateStart::offerUpdate(showMain); };
    switch (start.run()) {
    case StartOutcome::MissedRequisite: return 1;
    case StartOutcome::SecondInstance:
        if (const QString problem = start.handJobsOver(); !problem.isEmpty()) {
            std::fprintf(stderr, "tidewatch: %s\n", qPrintable(problem));
            return 1;
        }
        return 0;
    case StartOutcome::UpdateStarted:
    case StartOutcome::MainShown: break;
    }
    UpdateStart::connectOptionsButton(*start.options(), [&start] { start.showMainWindow(); });
    if (start.mainLoadFailed())
        return 1;
    if (terminated)
        return 0;
    if (started && start.mainWindow())
        started(start);
    return QApplication::exec();
}
