#pragma once

#include <functional>

class JobListModel;
class JobScheduler;

// What a runner reaches of the main window: the list, the slots, and the
// command buttons it refreshes after adding, restarting or ending a row.
struct JobHost {
    JobListModel& jobs;
    JobScheduler& scheduler;
    // Selects the last row and refreshes the commands as a row click does.
    std::function<void()> selectLastRow;
    // Refreshes the commands from the selected row (ReSetBtnState).
    std::function<void()> resetButtons;
    // "Delete the original downloaded files after conversion is finish".
    std::function<bool()> deleteOriginalAfterConversion;
    // A job was just started from its dialog: Stop and Delete on, Start off.
    std::function<void()> jobStarted;
};
