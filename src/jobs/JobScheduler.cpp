#include "jobs/JobScheduler.h"

#include "jobs/JobListModel.h"

#include <algorithm>

void JobScheduler::setMaxSimultaneousJobs(int jobs)
{
    allowedProcess_ = std::clamp(jobs, 1, 20) - 1;
}

bool JobScheduler::takeSlot()
{
    if (!slotFree())
        return false;
    ++processCount_;
    return true;
}

void JobScheduler::giveSlot()
{
    processCount_ = std::max(0, processCount_ - 1);
}

QString JobScheduler::nextJob(const JobListModel& jobs) const
{
    return slotFree() ? jobs.firstPendingKey() : QString();
}
