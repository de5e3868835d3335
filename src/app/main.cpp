// The tidewatch program: the start routine, then the event loop.
#include "app/AppStart.h"
#include "platform/PlatformMessageBoxes.h"
#include "platform/ProgramFolder.h"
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
    return QApplication::exec();
}
