// The tidewatch program: the start routine, then the event loop.
#include "app/ProgramRun.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runProgram();
}
