// Runs one program through a ConsoleTool and keeps running: a test kills this process
// outright to see what becomes of the program.
//
//   console-tool-holder PROGRAM [ARGUMENT...]
//
// Prints "started" once the program runs; exits 1 when it cannot start.
#include "platform/ConsoleTool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    ConsoleTool tool;
    if (!tool.start(arguments.takeFirst(), arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(tool.LastMessage()));
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}
