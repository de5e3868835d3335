#include "app/JobListModel.h"
#include "app/JobScheduler.h"
#include "app/JobStatus.h"
#include "FakeRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The job list with a scheduler whose restarts make fake runners, as a dialog would.
struct Jobs {
    JobListModel list;
    JobScheduler scheduler{list};
    std::vector<std::unique_ptr<FakeRunner>> runners;
    QStringList handedOff;

    explicit Jobs(int maxJobs)
    {
        scheduler.setMaxSimultaneousJobs(maxJobs);
        const auto restart = [this](const JobEntry& row) {
            handedOff << row.Key;
            admit(row.Key, row.ActionType);
        };
        scheduler.setRunnerFactory(QStringLiteral("Download"), restart);
        scheduler.setRunnerFactory(QStringLiteral("Convert"), restart);
    }

    void addRow(const QString& key, const QString& action = QStringLiteral("Download"))
    {
        list.addRow(key, key + QStringLiteral(".flv"));
        list.setCell(key, JobColumn::ActionType, action);
    }

    FakeRunner* admit(const QString& key, const QString& action = QStringLiteral("Download"))
    {
        runners.push_back(std::make_unique<FakeRunner>(key));
        const QString start = action == QStringLiteral("Convert") ? JobStatus::kPreparing : JobStatus::kConnecting;
        return scheduler.Admit(runners.back().get(), start) ? runners.back().get() : nullptr;
    }

    // What a runner does when its job finishes.
    void finish(FakeRunner* runner)
    {
        list.setCell(runner->FileKey(), JobColumn::Status, JobStatus::kFinished);
        scheduler.Release(runner);
        scheduler.Unregister(runner);
        scheduler.DoNextJob();
    }

    QString status(const QString& key) const { return list.cell(key, JobColumn::Status); }
};

} // namespace

TEST(JobScheduler, LimitOneWillTheSecondWaitAndStartWhenTheFirstEnds)
{
    Jobs jobs(1);
    jobs.addRow("a");
    jobs.addRow("b");
    FakeRunner* first = jobs.admit("a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(jobs.admit("b"), nullptr);
    EXPECT_EQ(jobs.status("b"), JobStatus::kPending);
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 1);

    jobs.finish(first);
    EXPECT_EQ(jobs.handedOff, QStringList{"b"});
    EXPECT_EQ(jobs.status("b"), JobStatus::kConnecting);
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 1);
}

TEST(JobScheduler, TwoPendingRowsTheUpperStartsFirstWhateverTheOrderAdded)
{
    Jobs jobs(1);
    jobs.addRow("run");
    jobs.addRow("upper");
    jobs.addRow("lower");
    FakeRunner* running = jobs.admit("run");
    jobs.admit("lower");
    jobs.admit("upper");
    jobs.finish(running);
    EXPECT_EQ(jobs.handedOff, QStringList{"upper"});
    EXPECT_EQ(jobs.status("lower"), JobStatus::kPending);
}

TEST(JobScheduler, StopFreesExactlyOneSlotAndStartsTheNext)
{
    Jobs jobs(2);
    for (const char* key : {"a", "b", "c"})
        jobs.addRow(key);
    FakeRunner* a = jobs.admit("a");
    jobs.admit("b");
    jobs.admit("c");
    a->downloading = a->transferring = true;

    jobs.scheduler.Stop("a");
    EXPECT_EQ(a->cancels, 1);
    EXPECT_EQ(jobs.status("a"), JobStatus::kCancelled);
    EXPECT_EQ(jobs.list.cell("a", JobColumn::Speed), QStringLiteral(" - "));
    EXPECT_EQ(jobs.handedOff, QStringList{"c"});
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 2);

    // The slot of a stopped job is not given back a second time.
    jobs.scheduler.Release(a);
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 2);
}

TEST(JobScheduler, StopAlsoCancelsATransferStillConnecting)
{
    Jobs jobs(1);
    jobs.addRow("a");
    FakeRunner* a = jobs.admit("a");
    a->transferring = true; // no progress reported yet
    jobs.scheduler.Stop("a");
    EXPECT_EQ(a->cancels, 1);
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 0);
}

TEST(JobScheduler, StopOnARowWithoutRunnerChangesNothing)
{
    Jobs jobs(1);
    jobs.addRow("run");
    jobs.addRow("wait");
    jobs.admit("run");
    jobs.admit("wait");
    jobs.scheduler.Stop("wait");
    EXPECT_EQ(jobs.status("wait"), JobStatus::kPending);
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 1);
}

TEST(JobScheduler, DeletePendingRowLeavesSlotsAndDeleteRunningClosesItsRunner)
{
    Jobs jobs(1);
    jobs.addRow("run");
    jobs.addRow("wait");
    FakeRunner* running = jobs.admit("run");
    jobs.admit("wait");

    jobs.scheduler.Delete("wait");
    EXPECT_FALSE(jobs.list.contains("wait"));
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 1);
    EXPECT_TRUE(jobs.handedOff.isEmpty());

    running->converting = true;
    jobs.scheduler.Delete("run");
    EXPECT_FALSE(jobs.list.contains("run"));
    EXPECT_EQ(running->conversionStops, 1);
    EXPECT_EQ(running->closes, 1);
    EXPECT_EQ(jobs.scheduler.ProcessCount(), 0);
    EXPECT_EQ(jobs.scheduler.WorkingForm("run"), nullptr);
}

TEST(JobScheduler, DeleteOfAConversionStopsTheConversionOnly)
{
    Jobs jobs(1);
    jobs.addRow("conv", "Convert");
    FakeRunner* conv = jobs.admit("conv", "Convert");
    EXPECT_EQ(jobs.status("conv"), JobStatus::kPreparing);
    conv->transferring = true;
    jobs.scheduler.Delete("conv");
    EXPECT_EQ(conv->conversionStops, 1);
    EXPECT_EQ(conv->cancels, 0);
}

TEST(JobScheduler, StartRules)
{
    Jobs jobs(1);
    jobs.addRow("busy");
    jobs.addRow("done");
    FakeRunner* busy = jobs.admit("busy");
    jobs.list.setCell("busy", JobColumn::Status, JobStatus::downloading("42%"));
    EXPECT_FALSE(jobs.scheduler.Start("busy"));

    // A runner still holding its slot is not started twice, even without a percentage.
    jobs.list.setCell("busy", JobColumn::Status, JobStatus::kConnecting);
    EXPECT_FALSE(jobs.scheduler.Start("busy"));
    EXPECT_TRUE(jobs.handedOff.isEmpty());

    // With every slot taken a restarted row goes back to waiting.
    jobs.list.setCell("done", JobColumn::Status, JobStatus::kFinished);
    EXPECT_TRUE(jobs.scheduler.Start("done"));
    EXPECT_EQ(jobs.status("done"), JobStatus::kPending);

    jobs.finish(busy);
    EXPECT_EQ(jobs.status("done"), JobStatus::kConnecting);
    EXPECT_EQ(jobs.handedOff, (QStringList{"done", "done"}));
}
