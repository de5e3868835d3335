// The tidewatch program: the start routine, then the event loop.
#include "app/AppStart.h"
#include "app/frmMain.h"
#include "platform/PlatformMessageBoxes.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignal.h"
#include "update/UpdateStart.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidewatch"));
    QApplication::setApplicationVersion(QStringLiteral(TIDEWATCH_VERSION));
    // Hidden to the tray is not the end: only the main window's unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPlatformMessageBoxes();
    // SIGTERM ends the program in order, as a confirmed close of the main window does:
    // converters stopped, capture off, HTTP transfers leaving their partial files.
    TerminationSignal termination;

    AppStart start(ProgramFolder::path());
    start.updateStart = [](frmOptions&, const std::function<void()>& showMain) { return UpdateStart::offerUpdate(showMain); };
    switch (start.run()) {
    case StartOutcome::MissedRequisite: return 1;
    case StartOutcome::SecondInstance: return 0;
    case StartOutcome::UpdateStarted:
    case StartOutcome::MainShown: break;
    }
    UpdateStart::connectOptionsButton(*start.options(), [&start] { start.showMainWindow(); });
    if (start.mainLoadFailed())
        return 1;
    QObject::connect(&termination, &TerminationSignal::terminationRequested, &app, [&start] {
        frmMain* main = start.mainWindow();
        if (!main) {
            QApplication::quit();
            return;
        }
        main->askYesNo = [](const QString&) { return true; }; // nobody is there to answer
        if (!main->Form_Unload())
            QApplication::quit();
    });
    return QApplication::exec();
}
