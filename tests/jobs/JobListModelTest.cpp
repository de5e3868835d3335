#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"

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
    jobs.setStatus(QStringLiteral("k3"), JobStatus::Kind::Pending);
    ASSERT_TRUE(jobs.removeRow(QStringLiteral("k1")));

    EXPECT_EQ(jobs.rowOf(QStringLiteral("k3")), 1);
    EXPECT_EQ(jobs.cell(QStringLiteral("k3"), JobColumn::Status), JobStatus::kPending);
    EXPECT_EQ(jobs.data(jobs.index(1, int(JobColumn::Name))).toString(), QStringLiteral("name-k3"));
    // Writes to a key that is gone are ignored.
    EXPECT_FALSE(jobs.setStatus(QStringLiteral("k1"), JobStatus::Kind::Finished));
    EXPECT_FALSE(jobs.setCell(QStringLiteral("k1"), JobColumn::Name, QStringLiteral("x")));
    EXPECT_EQ(jobs.count(), 2);
}

TEST(JobListModel, PendingAndPromptCountsFollowTheStates)
{
    JobListModel jobs;
    const QList<QPair<QString, JobStatus>> rows = {
        {QStringLiteral("a"), JobStatus::Kind::Finished},
        {QStringLiteral("b"), JobStatus::downloading(42)},
        {QStringLiteral("c"), JobStatus::Kind::Pending},
        {QStringLiteral("d"), JobStatus::Kind::Connecting},
        {QStringLiteral("e"), JobStatus::Kind::Pending},
        {QStringLiteral("f"), JobStatus::converting(3)},
        {QStringLiteral("g"), JobStatus::downloading(-1)}, // a stream: no percentage, no prompt
    };
    for (const auto& [key, status] : rows) {
        jobs.addRow(key, key);
        jobs.setStatus(key, status);
    }
    EXPECT_EQ(jobs.firstPendingKey(), QStringLiteral("c"));
    EXPECT_EQ(jobs.runningJobsPromptCount(), 4);
}

TEST(JobListModel, TheStatusCellIsTheStateTextAndAFailedRowTellsWhyInItsTooltip)
{
    JobListModel jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    jobs.addRow(QStringLiteral("k"), QStringLiteral("clip.flv"));
    const QModelIndex status = jobs.index(0, int(JobColumn::Status));
    // The status cell is written only as a state.
    EXPECT_FALSE(jobs.setCell(QStringLiteral("k"), JobColumn::Status, JobStatus::kFinished));

    jobs.setStatus(QStringLiteral("k"), JobStatus::failed(QStringLiteral("HTTP 404 Not Found")));
    EXPECT_EQ(jobs.data(status).toString(), JobStatus::kFailed);
    EXPECT_EQ(jobs.data(status, Qt::ToolTipRole).toString(), QStringLiteral("HTTP 404 Not Found"));
    for (int column = 0; column < kJobColumnCount; ++column)
        EXPECT_FALSE(jobs.data(jobs.index(0, column)).toString().contains(QStringLiteral("404"))) << column;

    // A row that runs again forgets the old reason.
    jobs.setStatus(QStringLiteral("k"), JobStatus::Kind::Connecting);
    EXPECT_EQ(jobs.data(status, Qt::ToolTipRole).toString(), JobStatus::kConnecting);
}

TEST(JobListModel, RequestHeadersTravelWithTheRowAndAreNeverACell)
{
    JobListModel jobs;
    JobEntry row;
    row.Key = QStringLiteral("k");
    row.Name = QStringLiteral("clip.mp4");
    row.RequestHeaders = {{"Cookie", "session=secret"}, {"Referer", "http://127.0.0.1/page"}};
    ASSERT_TRUE(jobs.addEntry(row));
    EXPECT_EQ(jobs.entry(QStringLiteral("k"))->RequestHeaders, row.RequestHeaders);
    for (int column = 0; column < kJobColumnCount; ++column) {
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
            EXPECT_FALSE(jobs.data(jobs.index(0, column), role).toString().contains(QStringLiteral("secret")));
    }
}

TEST(JobStatus, RowTextsAndTheSubstringTestsOnThem)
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
        {JobStatus::downloading(42).text(), true, false, false, true},
        {JobStatus::downloading(-1).text(), false, false, false, true},
        {JobStatus::converting(7).text(), true, false, false, true},
        // A transfer waiting to retry still holds its slot and its Stop.
        {JobStatus::retrying(2, 5, 4000, QStringLiteral("500 Internal Server Error")).text(), true, false, false, true},
        // A live recording runs until its Stop.
        {JobStatus::recording(3725).text(), true, false, false, true},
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
    EXPECT_EQ(JobStatus::downloading(42).text(), QStringLiteral("Downloading (42%)"));
    EXPECT_EQ(JobStatus::downloading(-1).text(), QStringLiteral("Downloading (unknown)"));
    EXPECT_EQ(JobStatus::converting(7).text(), QStringLiteral("Converting (7%)"));
    EXPECT_EQ(JobStatus::retrying(2, 5, 4000, QString()).text(), QStringLiteral("Retrying in 4 s (2/5)"));
    EXPECT_EQ(JobStatus::retrying(1, 5, 1500, QString()).text(), QStringLiteral("Retrying in 2 s (1/5)"));
    EXPECT_EQ(JobStatus::recording(3725).text(), QStringLiteral("Recording (01:02:05)"));
    EXPECT_EQ(JobStatus(JobStatus::Kind::Pending).text(), JobStatus::kPending);
    EXPECT_EQ(JobStatus(JobStatus::Kind::Connecting).text(), JobStatus::kConnecting);
    EXPECT_EQ(JobStatus(JobStatus::Kind::Preparing).text(), JobStatus::kPreparing);
    EXPECT_EQ(JobStatus(JobStatus::Kind::Finished).text(), JobStatus::kFinished);
    EXPECT_EQ(JobStatus(JobStatus::Kind::Cancelled).text(), JobStatus::kCancelled);
    EXPECT_EQ(JobStatus::failed(QStringLiteral("why")).text(), JobStatus::kFailed);
    EXPECT_EQ(JobStatus().text(), QString());
}
