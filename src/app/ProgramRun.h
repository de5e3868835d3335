#pragma once

#include "app/HandedJobs.h"

#include <functional>

class AppStart;

// The program from its start routine to the end of its event loop, as main() runs it in
// the QApplication main() made. `started` runs once the main window is up; a test driver
// hands the program a job there. `jobs` come from the command line: offered here, or handed
// to the program already running. Returns the exit status.
int runProgram(const std::function<void(AppStart& start)>& started = {}, const QList<HandedJob>& jobs = {});
