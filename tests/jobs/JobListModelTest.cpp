#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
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

// Runners report numbers; the row shows the texts of the list. Each case starts from a row
// added with the size "12.34MB" and applies its reports in order.
TEST(JobListModel, ProgressNumbersBecomeTheRowTexts)
{
    constexpr qint64 MiB = 1024 * 1024;
    JobProgress converted{JobStatus::converting(63), 73526559};
    converted.name = QStringLiteral("clip.wmv");
    struct Case {
        const char* question;
        QList<JobProgress> reports;
        const char *name, *size, *completed, *status, *speed;
    };
    const Case cases[] = {
        {"nothing reported yet: empty figures", {}, "clip.flv", "12.34MB", "", "", ""},
        {"a transfer of known size", {JobProgress::transfer(25553797, 60838379, 312)},
         "clip.flv", "12.34MB", "24.37MB", "Downloading (42%)", "312KB/S"},
        {"a percentage is rounded", {JobProgress::transfer(2 * MiB, 3 * MiB, 0)},
         "clip.flv", "12.34MB", "2.00MB", "Downloading (67%)", "0KB/S"},
        {"an unknown total (rtmp)", {JobProgress::transfer(3 * MiB / 2, -1, 120)},
         "clip.flv", "12.34MB", "1.50MB", "Downloading (unknown)", "120KB/S"},
        {"a live stream", {JobProgress::recording(5 * MiB, 40, 3725)},
         "clip.flv", "12.34MB", "5.00MB", "Recording (01:02:05)", "40KB/S"},
        {"waiting to retry keeps the bytes, the speed is a dash",
         {JobProgress::transfer(MiB, 4 * MiB, 90), JobProgress::retrying(2, 5, 2000, QStringLiteral("503"))},
         "clip.flv", "12.34MB", "1.00MB", "Retrying in 2 s (2/5)", " - "},
        {"a conversion names its file and keeps the last speed", {JobProgress::transfer(MiB, 2 * MiB, 77), converted},
         "clip.wmv", "12.34MB", "70.12MB", "Converting (63%)", "77KB/S"},
        {"a complete file is also the size", {JobProgress::transfer(MiB, 2 * MiB, 77), JobProgress::completeFile(3 * MiB)},
         "clip.flv", "3.00MB", "3.00MB", "Downloading (50%)", " - "},
        {"a restart shows the first name and size again",
         {converted, JobProgress::completeFile(3 * MiB), JobProgress::restart(QStringLiteral("clip.flv"))},
         "clip.flv", "12.34MB", "3.00MB", "Converting (63%)", " - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        JobListModel jobs;
        JobEntry row;
        row.Key = QStringLiteral("k");
        row.Name = QStringLiteral("clip.flv");
        row.Size = row.SizeSave = QStringLiteral("12.34MB");
        ASSERT_TRUE(jobs.addEntry(row));
        for (const JobProgress& report : c.reports)
            ASSERT_TRUE(jobs.applyProgress(row.Key, report));
        const auto shown = [&](JobColumn column) { return jobs.data(jobs.index(0, int(column))).toString(); };
        EXPECT_EQ(shown(JobColumn::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(shown(JobColumn::Size), QString::fromUtf8(c.size));
        EXPECT_EQ(shown(JobColumn::Completed), QString::fromUtf8(c.completed));
        EXPECT_EQ(shown(JobColumn::Status), QString::fromUtf8(c.status));
        EXPECT_EQ(shown(JobColumn::Speed), QString::fromUtf8(c.speed));
        EXPECT_EQ(shown(JobColumn::SizeSave), QStringLiteral("12.34MB"));
    }
    JobListModel empty;
    EXPECT_FALSE(empty.applyProgress(QStringLiteral("gone"), JobProgress::kept(1)));
}

TEST(JobListModel, RequestHeadersTravelWithTheRowAndAreNeverACell)
{
    // The parameters of some kind that sends headers.
    class WithHeaders final : public JobParams {
    public:
        QString type() const override { return QStringLiteral("test"); }
        QJsonObject toJson() const override { return {}; }
        JobHeaders requestHeaders() const override
        {
            return {{"Cookie", "session=secret"}, {"Referer", "http://127.0.0.1/page"}};
        }
    };
    JobListModel jobs;
    JobEntry row;
    row.Key = QStringLiteral("k");
    row.Name = QStringLiteral("clip.mp4");
    row.Params = std::make_shared<WithHeaders>();
    ASSERT_TRUE(jobs.addEntry(row));
    EXPECT_EQ(jobs.entry(QStringLiteral("k"))->requestHeaders().value("Cookie"), QByteArray("session=secret"));
    for (int column = 0; column < kJobColumnCount; ++column) {
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
            EXPECT_FALSE(jobs.data(jobs.index(0, column), role).toString().contains(QStringLiteral("secret")));
    }
}

TEST(JobStatus, WhatEachStateAllows)
{
    struct Case {
        JobStatus status;
        bool busy, pending, ended, inMotion;
    };
    const Case cases[] = {
        {JobStatus(), true, false, false, false},
        {JobStatus::Kind::Pending, false, true, false, true},
        {JobStatus::Kind::Connecting, false, false, false, true},
        {JobStatus::Kind::Preparing, false, false, false, true},
        {JobStatus::downloading(42), true, false, false, true},
        {JobStatus::downloading(-1), false, false, false, true},
        {JobStatus::converting(7), true, false, false, true},
        // A transfer waiting to retry still holds its slot and its Stop.
        {JobStatus::retrying(2, 5, 4000, QStringLiteral("500 Internal Server Error")), true, false, false, true},
        // A live recording runs until its Stop.
        {JobStatus::recording(3725), true, false, false, true},
        {JobStatus::Kind::Finished, false, false, true, false},
        {JobStatus::Kind::Cancelled, false, false, true, false},
        {JobStatus::failed(QStringLiteral("why")), false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.text().toStdString());
        EXPECT_EQ(c.status.isBusy(), c.busy);
        EXPECT_EQ(c.status.isPending(), c.pending);
        EXPECT_EQ(c.status.isEnded(), c.ended);
        EXPECT_EQ(c.status.isInMotion(), c.inMotion);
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
