// The tidewatch program: the start routine, then the event loop. Addresses on the command
// line are offered for download, by this start or by the program already running.
#include "app/HandedJobs.h"
#include "app/ProgramRun.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const HandedJobs::Reading command =
        HandedJobs::fromArguments(QApplication::arguments(), QDateTime::currentSecsSinceEpoch());
    if (!command.problem.isEmpty()) {
        std::fprintf(stderr, "tidewatch: %s\n", qPrintable(command.problem));
        return 2;
    }
    return runProgram({}, command.jobs);
}
