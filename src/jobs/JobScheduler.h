#pragma once

#include <QString>

class JobListModel;

// The slot rule: how many jobs run at once, and which waiting row runs next.
class JobScheduler {
public:
    // "Max simultaneous jobs"; the slot rule compares against this minus one.
    void setMaxSimultaneousJobs(int jobs);
    int AllowedProcess() const { return allowedProcess_; }
    int ProcessCount() const { return processCount_; }
    bool slotFree() const { return processCount_ <= allowedProcess_; }

    // Takes a slot; false when none is free.
    bool takeSlot();
    void giveSlot();

    // DoNextJob's choice: the first pending row from the top while a slot is free;
    // empty otherwise.
    QString nextJob(const JobListModel& jobs) const;

private:
    int allowedProcess_ = 1;
    int processCount_ = 0;
};
