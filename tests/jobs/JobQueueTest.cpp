#include "FakeRunner.h"
#include "jobs/JobQueue.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

const QString kDownload = QStringLiteral("Download");
const QString kConvert = QStringLiteral("Convert");

// The queue with fake runners for both kinds; rows are named by the test.
struct Jobs {
    JobQueue queue;
    std::map<QString, QPointer<FakeRunner>> runners; // the last runner made for a row name
    QStringList made;                                // row names in the order runners were made

    explicit Jobs(int maxJobs)
    {
        queue.setMaxSimultaneousJobs(maxJobs);
        for (const QString& kind : {kDownload, kConvert}) {
            queue.setRunnerFactory(kind, [this, kind](const JobEntry& row) {
                auto* runner = new FakeRunner(row.Key);
                if (kind == kConvert)
                    runner->startsAs = JobStatus::Kind::Preparing;
                runner->setObjectName(row.Name);
                runners[row.Name] = runner;
                made << row.Name;
                return runner;
            });
        }
    }

    QString keyOf(const QString& name) const
    {
        for (int row = 0; row < queue.jobs().count(); ++row) {
            const QString key = queue.jobs().keyAt(row);
            if (queue.jobs().cell(key, JobColumn::Name) == name)
                return key;
        }
        return {};
    }
    QString submit(const QString& name, const QString& kind = kDownload)
    {
        JobEntry row;
        row.Name = name;
        row.ActionType = kind;
        return queue.submit(row);
    }
    FakeRunner* runner(const QString& name) { return runners[name].data(); }
    QString status(const QString& name) const { return queue.jobs().cell(keyOf(name), JobColumn::Status); }
    // "a:Connectting... b:Pending..." for every row, top to bottom.
    QString statuses() const
    {
        QStringList out;
        for (int row = 0; row < queue.jobs().count(); ++row) {
            const QString key = queue.jobs().keyAt(row);
            out << queue.jobs().cell(key, JobColumn::Name) + u':' + queue.jobs().cell(key, JobColumn::Status);
        }
        return out.join(u' ');
    }
};

// One step of a rule case: add a row ('+', or 'c' for a conversion row), or a runner's end
// ('f' finished, 'x' failed), or a command ('s' Stop, 'd' Delete, 'S' Start) on a row.
struct Step {
    char op;
    const char* row;
};

struct RuleCase {
    const char* question;
    int maxJobs;
    std::vector<Step> steps;
    const char* statuses;   // after the steps
    const char* runnersMade; // rows a runner was made for, in order
    int slotsInUse;
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.question;
}

class QueueRules : public ::testing::TestWithParam<RuleCase> {};

} // namespace

TEST_P(QueueRules, Answer)
{
    const RuleCase& c = GetParam();
    Jobs jobs(c.maxJobs);
    for (const Step& step : c.steps) {
        const QString name = QString::fromLatin1(step.row);
        switch (step.op) {
        case '+': jobs.submit(name); break;
        case 'c': jobs.submit(name, kConvert); break;
        case 'f': ASSERT_TRUE(jobs.runner(name)); jobs.runner(name)->finish(); break;
        case 'x': ASSERT_TRUE(jobs.runner(name)); jobs.runner(name)->breakDown(QStringLiteral("broke")); break;
        case 's': jobs.queue.Stop(jobs.keyOf(name)); break;
        case 'd': jobs.queue.Delete(jobs.keyOf(name)); break;
        case 'S': jobs.queue.Start(jobs.keyOf(name)); break;
        }
    }
    EXPECT_EQ(jobs.statuses(), QString::fromUtf8(c.statuses));
    EXPECT_EQ(jobs.made.join(u' '), QString::fromUtf8(c.runnersMade));
    EXPECT_EQ(jobs.queue.ProcessCount(), c.slotsInUse);
}

INSTANTIATE_TEST_SUITE_P(
    JobQueue, QueueRules,
    ::testing::Values(
        RuleCase{"limit 1, two added: does the second wait and start when the first ends?", 1,
                 {{'+', "a"}, {'+', "b"}, {'f', "a"}}, "a:Finished!  b:Connectting...", "a b", 1},
        RuleCase{"limit 1: does a pending conversion start as Preparing?", 1,
                 {{'+', "a"}, {'c', "b"}, {'f', "a"}}, "a:Finished!  b:Preparing...", "a b", 1},
        RuleCase{"limit 1, two waiting: does the upper start first whatever the order they began waiting?", 1,
                 {{'+', "run"}, {'+', "upper"}, {'+', "lower"}, {'f', "run"}},
                 "run:Finished!  upper:Connectting... lower:Pending...", "run upper", 1},
        RuleCase{"limit 2, three added: does Stop free exactly one slot for the third?", 2,
                 {{'+', "a"}, {'+', "b"}, {'+', "c"}, {'s', "a"}},
                 "a:Cancelled! b:Connectting... c:Connectting...", "a b c", 2},
        RuleCase{"does Stop on a waiting row change nothing?", 1,
                 {{'+', "run"}, {'+', "wait"}, {'s', "wait"}}, "run:Connectting... wait:Pending...", "run", 1},
        RuleCase{"does deleting a waiting row leave the slots and start nothing?", 1,
                 {{'+', "run"}, {'+', "wait"}, {'d', "wait"}}, "run:Connectting...", "run", 1},
        RuleCase{"does deleting a running row free its slot for the next?", 1,
                 {{'+', "run"}, {'+', "wait"}, {'d', "run"}}, "wait:Connectting...", "run wait", 1},
        RuleCase{"does a failed job give its slot to the next?", 1,
                 {{'+', "a"}, {'+', "b"}, {'x', "a"}, {'f', "b"}}, "a:Failed! b:Finished! ", "a b", 0},
        RuleCase{"is Start refused while a runner works on the row?", 1,
                 {{'+', "a"}, {'S', "a"}}, "a:Connectting...", "a", 1},
        RuleCase{"does Start on an ended row wait for a slot, then run again?", 1,
                 {{'+', "done"}, {'f', "done"}, {'+', "busy"}, {'S', "done"}, {'f', "busy"}},
                 "done:Connectting... busy:Finished! ", "done busy done", 1},
        RuleCase{"does a stopped row start again on Start?", 1,
                 {{'+', "a"}, {'s', "a"}, {'S', "a"}}, "a:Connectting...", "a a", 1}));

TEST(JobQueue, StartIsRefusedOnARowShowingAPercentage)
{
    Jobs jobs(1);
    const QString key = jobs.submit("a");
    jobs.runner("a")->report(JobStatus::downloading(42));
    EXPECT_EQ(jobs.status("a"), QStringLiteral("Downloading (42%)"));
    jobs.runner("a")->finish();
    jobs.queue.jobs().setStatus(key, JobStatus::converting(10));
    EXPECT_FALSE(jobs.queue.Start(key));
    EXPECT_EQ(jobs.made, QStringList{"a"});
}

TEST(JobQueue, StopAndDeleteHaltTheRunnerAndItsLaterReportsReachNoRow)
{
    Jobs jobs(2);
    const QString a = jobs.submit("a");
    jobs.submit("b");
    QPointer<FakeRunner> runA = jobs.runner("a");
    QPointer<FakeRunner> runB = jobs.runner("b");
    jobs.queue.Stop(a);
    EXPECT_EQ(runA->halts, 1);
    EXPECT_TRUE(runA->isClosed());
    EXPECT_EQ(jobs.queue.jobs().cell(a, JobColumn::Speed), QStringLiteral(" - "));
    runA->report(JobStatus::downloading(50));
    runA->finish();
    EXPECT_EQ(jobs.status("a"), JobStatus::kCancelled);
    EXPECT_EQ(jobs.queue.ProcessCount(), 1);

    jobs.queue.Delete(jobs.keyOf("b"));
    EXPECT_EQ(runB->halts, 1);
    EXPECT_EQ(jobs.queue.ProcessCount(), 0);
    // Ended runners go with the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(runA.isNull());
    EXPECT_TRUE(runB.isNull());
}

TEST(JobQueue, AFailedRowKeepsItsReasonForTheTooltipAndARowOfAnUnknownKindFails)
{
    Jobs jobs(2);
    const QString key = jobs.submit("a");
    jobs.runner("a")->breakDown(QStringLiteral("HTTP 404 Not Found"));
    EXPECT_EQ(jobs.queue.jobs().status(key), JobStatus::failed(QStringLiteral("HTTP 404 Not Found")));
    EXPECT_EQ(jobs.queue.jobs().cell(key, JobColumn::Speed), QStringLiteral(" - "));

    const QString odd = jobs.submit("odd", QStringLiteral("Hologram"));
    EXPECT_EQ(jobs.queue.jobs().status(odd).kind(), JobStatus::Kind::Failed);
    EXPECT_TRUE(jobs.queue.jobs().status(odd).reason().contains(QStringLiteral("Hologram")));
    EXPECT_EQ(jobs.queue.ProcessCount(), 0);
}

TEST(JobQueue, SignalsTellTheWindowWhatChanged)
{
    Jobs jobs(1);
    QSignalSpy added(&jobs.queue, &JobQueue::rowAdded);
    QSignalSpy started(&jobs.queue, &JobQueue::runnerStarted);
    QSignalSpy commands(&jobs.queue, &JobQueue::commandStateChanged);
    const QString a = jobs.submit("a");
    const QString b = jobs.submit("b");
    EXPECT_EQ(added.size(), 2);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), a);
    const qsizetype before = commands.size();
    jobs.runner("a")->finish();
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started.at(1).at(0).toString(), b);
    EXPECT_GT(commands.size(), before);
}

// However fast a runner reports, the views redraw its row a bounded number of times, and
// the redraw they get shows the last report.
TEST(JobQueue, AFloodOfProgressReportsCausesFewRedrawsThatShowTheLastReport)
{
    Jobs jobs(1);
    const QString key = jobs.submit("a");
    JobListModel& list = jobs.queue.jobs();
    const int row = list.rowOf(key);
    int redraws = 0;
    QString completedSeen;
    QObject::connect(&list, &QAbstractItemModel::dataChanged, &list, [&](const QModelIndex& from, const QModelIndex& to) {
        if (from.row() <= row && row <= to.row()) {
            ++redraws;
            completedSeen = list.data(list.index(row, int(JobColumn::Completed))).toString();
        }
    });
    constexpr qint64 total = 10000 * 1024;
    for (int i = 1; i <= 10000; ++i)
        jobs.runner("a")->report(JobProgress::transfer(i * qint64(1024), total, i % 500));
    EXPECT_EQ(list.cell(key, JobColumn::Completed), QStringLiteral("9.77MB")); // the numbers change at once
    EXPECT_EQ(redraws, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return redraws > 0; }, 5000));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(completedSeen, QStringLiteral("9.77MB"));
    EXPECT_EQ(list.cell(key, JobColumn::Status), QStringLiteral("Downloading (100%)"));
}

// The close rule: a runner may be ended from a handler of its own signal; the runner's
// code that raised it returns safely and the runner goes later. (Run under ASan too.)
TEST(JobQueue, ARunnerEndedWhileItsOwnSignalHandlerRunsGoesLaterAndReportsNothingMore)
{
    Jobs jobs(2);
    const QString key = jobs.submit("a");
    QPointer<FakeRunner> runner = jobs.runner("a");
    int progressSeen = 0;
    QObject::connect(runner, &JobRunner::progress, &jobs.queue, [&](const JobProgress&) {
        ++progressSeen;
        jobs.queue.Delete(key); // the row and its runner end inside the report
    });
    runner->report(JobStatus::downloading(10));
    ASSERT_FALSE(runner.isNull());
    EXPECT_TRUE(runner->isClosed());
    runner->report(JobStatus::downloading(20));
    runner->finish();
    EXPECT_EQ(progressSeen, 1);
    EXPECT_FALSE(jobs.queue.jobs().contains(key));
    EXPECT_EQ(jobs.queue.ProcessCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(runner.isNull());
}

TEST(JobQueue, ARowStartedAgainFromItsRunnersCompletionGetsANewRunner)
{
    Jobs jobs(1);
    const QString key = jobs.submit("a");
    QPointer<FakeRunner> first = jobs.runner("a");
    QObject::connect(first, &JobRunner::completed, &jobs.queue, [&] { jobs.queue.Start(key); });
    first->finish();
    ASSERT_EQ(jobs.made, (QStringList{"a", "a"}));
    EXPECT_NE(jobs.runner("a"), first.data());
    EXPECT_EQ(jobs.queue.runner(key), jobs.runner("a"));
    EXPECT_EQ(jobs.status("a"), JobStatus::kConnecting);
    EXPECT_EQ(jobs.queue.ProcessCount(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(jobs.runner("a")->isClosed());
}

TEST(JobQueue, ClosingStopsEveryRunnerStartsNothingAndLeavesTheRows)
{
    auto jobs = std::make_unique<Jobs>(2);
    jobs->submit("a");
    jobs->submit("b");
    jobs->submit("c");
    QPointer<FakeRunner> a = jobs->runner("a");
    QPointer<FakeRunner> b = jobs->runner("b");
    jobs->queue.closeAll();
    EXPECT_EQ(a->halts, 1);
    EXPECT_EQ(b->halts, 1);
    EXPECT_EQ(jobs->made, (QStringList{"a", "b"}));
    EXPECT_EQ(jobs->status("a"), JobStatus::kConnecting);
    EXPECT_EQ(jobs->status("c"), JobStatus::kPending);
    jobs.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

// A kind whose jobs live elsewhere is told of Stop, once its runner has stopped, and of
// stopped rows read back from the kept list; of nothing else: Stop on a row without a
// runner, Delete and the program's end leave it be.
TEST(JobQueueHooks, TheStopHookRunsForStopAlone)
{
    const struct {
        const char* question;
        char command; // 's' Stop, 'd' Delete, 'c' the program's end, 'k' kept rows stopped
        bool running;
        QStringList heard;
    } cases[] = {
        {"Stop on a running row: is the hook told, after the runner stopped?", 's', true, {"a stopped"}},
        {"Stop on a row that does not run: is the hook left alone?", 's', false, {}},
        {"Delete on a running row: is only the delete hook told?", 'd', true, {"a deleted"}},
        {"The program's end: is the hook left alone?", 'c', true, {}},
        {"Kept rows stopped, this one stopped: is the hook told?", 'k', false, {"a stopped"}},
        {"Kept rows stopped, this one running: is the hook left alone?", 'k', true, {}},
    };
    for (const auto& c : cases) {
        Jobs jobs(3);
        QStringList heard;
        jobs.queue.setStopHook(kDownload, [&](const JobEntry& row) {
            heard << row.Name + (jobs.runner(row.Name) && !jobs.runner(row.Name)->isClosed() ? " running" : " stopped");
        });
        jobs.queue.setDeleteHook(kDownload, [&](const JobEntry& row) { heard << row.Name + " deleted"; });
        const QString key = jobs.submit(QStringLiteral("a"));
        if (!c.running)
            jobs.queue.Stop(key);
        heard.clear();
        if (c.command == 's')
            jobs.queue.Stop(key);
        else if (c.command == 'd')
            jobs.queue.Delete(key);
        else if (c.command == 'k')
            jobs.queue.stopKept();
        else
            jobs.queue.closeAll();
        EXPECT_EQ(heard, c.heard) << c.question;
    }
}
