#include "app/JobListModel.h"
#include "app/JobStatus.h"

#include <QAbstractItemModelTester>
#include <QTime>

#include <gtest/gtest.h>

namespace {

JobKeyMaker fixedClock(QTime at)
{
    return JobKeyMaker([at] { return at; });
}

} // namespace

TEST(JobListModel, KeysMadeInTheSameSecondStayApart)
{
    JobListModel jobs(nullptr, fixedClock(QTime(10, 35, 12)));
    const QString first = jobs.newKey();
    EXPECT_EQ(first, QStringLiteral("Key103512 AM"));
    ASSERT_TRUE(jobs.addRow(first, QStringLiteral("a.flv")));
    const QString second = jobs.newKey();
    EXPECT_NE(second, first);
    ASSERT_TRUE(jobs.addRow(second, QStringLiteral("b.flv")));
    EXPECT_FALSE(jobs.addRow(first, QStringLiteral("again.flv")));
    EXPECT_EQ(jobs.count(), 2);
}

TEST(JobListModel, CellsByKeySurviveRemovalOfEarlierRows)
{
    JobListModel jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* key : {"k1", "k2", "k3"})
        jobs.addRow(QString::fromLatin1(key), QStringLiteral("name-") + QString::fromLatin1(key));
    jobs.setCell(QStringLiteral("k3"), JobColumn::Status, JobStatus::kPending);
    ASSERT_TRUE(jobs.removeRow(QStringLiteral("k1")));

    EXPECT_EQ(jobs.rowOf(QStringLiteral("k3")), 1);
    EXPECT_EQ(jobs.cell(QStringLiteral("k3"), JobColumn::Status), JobStatus::kPending);
    EXPECT_EQ(jobs.data(jobs.index(1, int(JobColumn::Name))).toString(), QStringLiteral("name-k3"));
    // Writes to a key that is gone are ignored.
    EXPECT_FALSE(jobs.setCell(QStringLiteral("k1"), JobColumn::Status, JobStatus::kFinished));
    EXPECT_EQ(jobs.count(), 2);
}

TEST(JobListModel, PendingAndPromptCountsFollowStatusTexts)
{
    JobListModel jobs;
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("a"), JobStatus::kFinished},
        {QStringLiteral("b"), JobStatus::downloading(QStringLiteral("42%"))},
        {QStringLiteral("c"), JobStatus::kPending},
        {QStringLiteral("d"), JobStatus::kConnecting},
        {QStringLiteral("e"), JobStatus::kPending},
    };
    for (const auto& [key, status] : rows) {
        jobs.addRow(key, key);
        jobs.setCell(key, JobColumn::Status, status);
    }
    EXPECT_EQ(jobs.firstPendingKey(), QStringLiteral("c"));
    EXPECT_EQ(jobs.runningJobsPromptCount(), 3);
}

TEST(JobStatus, SubstringTests)
{
    struct Case {
        QString status;
        bool busy, pending, ended, inMotion;
    };
    const Case cases[] = {
        {QString(), true, false, false, false},
        {QStringLiteral("  "), true, false, false, false},
        {JobStatus::kPending, false, true, false, true},
        {JobStatus::kConnecting, false, false, false, true},
        {JobStatus::kPreparing, false, false, false, true},
        {JobStatus::downloading(QStringLiteral("42%")), true, false, false, true},
        {JobStatus::downloading(QStringLiteral("unknown")), false, false, false, true},
        {JobStatus::converting(7), true, false, false, true},
        {JobStatus::kFinished, false, false, true, false},
        {JobStatus::kCancelled, false, false, true, false},
        {JobStatus::kFailed, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        EXPECT_EQ(JobStatus::isBusy(c.status), c.busy);
        EXPECT_EQ(JobStatus::isPending(c.status), c.pending);
        EXPECT_EQ(JobStatus::isEnded(c.status), c.ended);
        EXPECT_EQ(JobStatus::isInMotion(c.status), c.inMotion);
    }
    EXPECT_EQ(JobStatus::downloading(QStringLiteral("42%")), QStringLiteral("Downloading (42%)"));
    EXPECT_EQ(JobStatus::converting(7), QStringLiteral("Converting (7%)"));
}
