#include "jobs/JobListFile.h"
#include "jobs/JobListModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The parameters of some kind that sends headers, read back by its reader.
class Kept final : public JobParams {
public:
    explicit Kept(JobHeaders headers)
        : headers_(std::move(headers))
    {
    }
    QString type() const override { return QStringLiteral("kept"); }
    QJsonObject toJson() const override { return {{QStringLiteral("headers"), headersToJson(headers_)}}; }
    JobHeaders requestHeaders() const override { return headers_; }
    static JobParamsPtr fromJson(const QJsonObject& json)
    {
        return std::make_shared<Kept>(headersFromJson(json.value(QStringLiteral("headers")).toObject()));
    }

private:
    JobHeaders headers_;
};

class JobListFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("state/tidewatch/jobs.json")); }

    QString add(JobListModel& jobs, const QString& name, const JobStatus& status)
    {
        JobEntry row;
        row.Key = jobs.newKey();
        row.Name = row.OrignalName = name;
        row.ActionType = QStringLiteral("Download");
        row.Size = row.SizeSave = QStringLiteral("unknown");
        row.Path = dir.path() + QDir::separator();
        row.URL = QStringLiteral("http://127.0.0.1/") + name;
        row.Params = std::make_shared<Kept>(JobHeaders{{"Cookie", "session=" + name.toLatin1()}});
        jobs.addEntry(row);
        jobs.setStatus(row.Key, status);
        return row.Key;
    }

    QTemporaryDir dir;
};

TEST_F(JobListFileTest, RowsComeBackFinishedFailedOrStoppedWithTheirFiguresAndParameters)
{
    JobListModel before;
    const struct {
        const char* name;
        JobStatus status;
        JobStatus::Kind back;
    } rows[] = {
        {"done.bin", JobStatus::Kind::Finished, JobStatus::Kind::Finished},
        {"broken.bin", JobStatus::failed(QStringLiteral("404 Not Found")), JobStatus::Kind::Failed},
        {"running.bin", JobStatus::downloading(42), JobStatus::Kind::Cancelled},
        {"waiting.bin", JobStatus::Kind::Pending, JobStatus::Kind::Cancelled},
        {"converting.bin", JobStatus::converting(7), JobStatus::Kind::Cancelled},
        {"stopped.bin", JobStatus::Kind::Cancelled, JobStatus::Kind::Cancelled},
    };
    for (const auto& r : rows)
        add(before, QString::fromLatin1(r.name), r.status);
    before.applyProgress(before.keyAt(0), JobProgress::completeFile(3 * 1024 * 1024));
    before.applyProgress(before.keyAt(2), JobProgress::transfer(1024 * 1024, 2 * 1024 * 1024, 300));
    JobListFile out(before, path());
    ASSERT_EQ(out.save(), std::nullopt);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(path()) & others, QFileDevice::Permissions());

    JobListModel after;
    JobListFile in(after, path());
    in.setParamsReader(QStringLiteral("kept"), &Kept::fromJson);
    EXPECT_EQ(in.load(), QString());
    ASSERT_EQ(after.count(), before.count());
    for (int i = 0; i < after.count(); ++i) {
        const QString key = after.keyAt(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(key, before.keyAt(i));
        EXPECT_EQ(after.status(key).kind(), rows[i].back);
        EXPECT_EQ(after.entry(key)->requestHeaders().value("Cookie"), "session=" + QByteArray(rows[i].name));
        for (const JobColumn column : {JobColumn::Name, JobColumn::Size, JobColumn::Path, JobColumn::URL,
                                       JobColumn::OrignalName, JobColumn::ActionType, JobColumn::SizeSave})
            EXPECT_EQ(after.cell(key, column), before.cell(key, column)) << int(column);
    }
    EXPECT_EQ(after.status(after.keyAt(1)).reason(), QStringLiteral("404 Not Found"));
    EXPECT_EQ(after.cell(after.keyAt(0), JobColumn::Size), QStringLiteral("3.00MB"));
    EXPECT_EQ(after.cell(after.keyAt(2), JobColumn::Completed), QStringLiteral("1.00MB"));
    EXPECT_EQ(after.cell(after.keyAt(2), JobColumn::Speed), QStringLiteral(" - "));
    EXPECT_EQ(after.cell(after.keyAt(3), JobColumn::Speed), QString());
}

TEST_F(JobListFileTest, ADamagedListIsMovedAsideAndNothingIsRead)
{
    const QByteArray damaged[] = {
        R"({"version": 1, "jobs": [{"key": "Key1", "kind": "Down)", // cut short
        "not a job list at all",
        R"([{"key": "Key1", "kind": "Download"}])",                     // not our object
        R"({"version": 99, "jobs": []})",                               // a later program's
        R"({"version": 1, "jobs": [{"kind": "Download"}]})",            // a row without a key
        R"({"version": 1, "jobs": {"key": "Key1"}})",
    };
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.toStdString());
        QDir(dir.filePath(QStringLiteral("state"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("state/tidewatch"))));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        JobListModel jobs;
        JobListFile list(jobs, path());
        const QString message = list.load();
        EXPECT_EQ(jobs.count(), 0);
        EXPECT_TRUE(message.contains(QStringLiteral("moved aside"))) << message.toStdString();
        EXPECT_FALSE(QFile::exists(path()));
        const QStringList aside = QDir(dir.filePath(QStringLiteral("state/tidewatch")))
                                      .entryList({QStringLiteral("jobs.json.unreadable-*")});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(QStringLiteral("state/tidewatch/")) + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), text);
    }
}

TEST_F(JobListFileTest, ChangesAreWrittenOnceAMomentLaterAndProgressAloneWritesNothing)
{
    JobListModel jobs;
    JobListFile list(jobs, path());
    list.follow();
    const QString key = add(jobs, QStringLiteral("a.bin"), JobStatus::Kind::Connecting);
    EXPECT_TRUE(list.savePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path()); }, 5000));
    EXPECT_FALSE(list.savePending());

    for (int i = 1; i <= 100; ++i)
        jobs.applyProgress(key, JobProgress::transfer(i * 1000, 100000, i));
    EXPECT_TRUE(list.savePending()) << "Connectting... became Downloading";
    ASSERT_EQ(list.save(), std::nullopt);
    for (int i = 1; i <= 100; ++i)
        jobs.applyProgress(key, JobProgress::transfer(i * 1000, 100000, i));
    EXPECT_FALSE(list.savePending());

    jobs.setStatus(key, JobStatus::Kind::Finished);
    EXPECT_TRUE(list.savePending());
    ASSERT_EQ(list.save(), std::nullopt);
    jobs.removeRow(key);
    EXPECT_TRUE(list.savePending());
}

TEST(JobListFilePath, TheStateFolderFollowsXdgStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/tmp/tw-state");
    EXPECT_EQ(JobListFile::defaultPath(), QStringLiteral("/tmp/tw-state/tidewatch/jobs.json"));
    for (const char* unusable : {"", "relative/state"}) {
        qputenv("XDG_STATE_HOME", unusable);
        EXPECT_EQ(JobListFile::defaultPath(), QDir::homePath() + QStringLiteral("/.local/state/tidewatch/jobs.json"));
    }
    qputenv("XDG_STATE_HOME", saved);
}

} // namespace
