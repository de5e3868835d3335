// The real program, handed one download once its main window is up:
//   tw_program_with_job <address> <folder/> <file name>
//   tw_program_with_job <address> <file name>     handed to the options' remote engine
// The job sends a cookie, as a job offered from a browser page does.
#include "app/AppStart.h"
#include "app/ProgramRun.h"
#include "download/DownloadJob.h"
#include "download/RemoteJob.h"
#include "jobs/JobQueue.h"
#include "settings/frmOptions.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    return runProgram([&args](AppStart& start) {
        if (args.size() == 3) {
            RemoteJobSetup remote;
            remote.url = args[1];
            remote.fileName = args[2];
            remote.sizeText = QStringLiteral("unknown");
            remote.engineText = start.options()->settings().RemoteAddress;
            remote.headers = {{"Cookie", "tide=kept"}};
            start.queue()->submit(remote.row());
            return;
        }
        if (args.size() != 4)
            return;
        DownloadJobSetup setup;
        setup.url = args[1];
        setup.folder = args[2];
        setup.fileName = args[3];
        setup.convertType = QStringLiteral("Original Format(No Conversion)(*.bin)");
        setup.sizeText = QStringLiteral("unknown");
        setup.headers = {{"Cookie", "tide=kept"}};
        start.queue()->submit(setup.row());
    });
}
