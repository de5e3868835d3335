#include "app/JobHost.h"
#include "app/JobListModel.h"
#include "app/JobScheduler.h"
#include "app/JobStatus.h"
#include "download/DownloadJob.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "support/NginxRtmpServer.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kWaitMs = 20000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The job list, the scheduler and real download jobs over a local HTTP server.
// Restarts build a job from the row, as a hidden dialog does.
class DownloadJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ProgramFolder::setPath(TW_PROGRAM_DIR);
        ASSERT_TRUE(server.isListening());
        scheduler.setRunnerFactory(QStringLiteral("Download"), [this](const JobEntry& row) {
            DownloadJobSetup setup;
            setup.key = row.Key;
            setup.url = row.URL;
            setup.folder = row.Path;
            setup.fileName = row.OrignalName;
            setup.convertType = row.ConvertType;
            setup.isResume = true;
            start(setup);
        });
    }

    // Jobs outlive no test: their host is the fixture.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<DownloadJob>& job : alive)
            delete job.data();
    }

    // A new row as the dialog writes it, then the job's start.
    QString accept(const QString& path, const QString& fileName, const QString& convertType = {})
    {
        const QString key = jobs.newKey();
        jobs.addRow(key, fileName);
        jobs.setCell(key, JobColumn::Path, dir());
        jobs.setCell(key, JobColumn::URL, url(path));
        jobs.setCell(key, JobColumn::OrignalName, fileName);
        const QString format = convertType.isEmpty() ? noConversion(fileName) : convertType;
        jobs.setCell(key, JobColumn::ConvertType, format);
        jobs.setCell(key, JobColumn::ActionType, QStringLiteral("Download"));
        DownloadJobSetup setup{key, url(path), QString(), dir(), fileName, format, false};
        start(setup);
        return key;
    }

    void start(const DownloadJobSetup& setup)
    {
        auto* job = new DownloadJob(host);
        alive << job;
        ++started;
        QObject::connect(job, &DownloadJob::closeRequested, job, [this, job] {
            ++closed;
            job->deleteLater();
        });
        job->Begin(setup);
    }

    static QString noConversion(const QString& fileName)
    {
        return QStringLiteral("Original Format(No Conversion)(*.%1)").arg(QFileInfo(fileName).suffix());
    }

    QString dir() const { return folder.path() + QDir::separator(); }
    QString url(const QString& path) const { return server.url(path).toString(); }
    QString status(const QString& key) const { return jobs.cell(key, JobColumn::Status); }

    bool waitForStatus(const QString& key, const QString& text, int ms = kWaitMs)
    {
        return QTest::qWaitFor([&] { return status(key) == text; }, ms);
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    JobListModel jobs;
    JobScheduler scheduler{jobs};
    int resets = 0;
    bool deleteOriginal = false;
    JobHost host{jobs, scheduler, [] {}, [this] { ++resets; }, [this] { return deleteOriginal; }, {}};
    int started = 0;
    int closed = 0;
    QList<QPointer<DownloadJob>> alive;
};

} // namespace

TEST_F(DownloadJobs, ADownloadWritesProgressAndEndsFinishedWithTheExactBody)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    server.serve("/quillfen/clip.flv", CannedReply::slow(body, 64 * 1024, 5));
    QStringList statuses;
    QObject::connect(&jobs, &JobListModel::rowChanged, &jobs, [&](const QString& key, JobColumn column) {
        if (column == JobColumn::Status)
            statuses << status(key);
    });

    const QString key = accept("/quillfen/clip.flv", "clip.flv");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished));

    EXPECT_EQ(readFile(dir() + "clip.flv"), body);
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.first(), JobStatus::kConnecting);
    EXPECT_TRUE(statuses.at(1).startsWith("Downloading (")) << statuses.at(1).toStdString();
    EXPECT_EQ(jobs.cell(key, JobColumn::Completed), QStringLiteral("3.00MB"));
    EXPECT_EQ(jobs.cell(key, JobColumn::Speed), QStringLiteral(" - "));
    EXPECT_EQ(scheduler.ProcessCount(), 0);
    EXPECT_GE(resets, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
}

TEST_F(DownloadJobs, WithOneSlotTheSecondDownloadWaitsAndStartsByItself)
{
    scheduler.setMaxSimultaneousJobs(1);
    const QByteArray first = LocalHttpServer::patternBody(512 * 1024);
    const QByteArray second = LocalHttpServer::patternBody(100 * 1024);
    server.serve("/a.flv", CannedReply::slow(first, 32 * 1024, 10));
    server.serve("/b.flv", CannedReply::sized(second));

    const QString a = accept("/a.flv", "a.flv");
    const QString b = accept("/b.flv", "b.flv");
    EXPECT_EQ(status(b), JobStatus::kPending);
    EXPECT_EQ(scheduler.ProcessCount(), 1);

    ASSERT_TRUE(waitForStatus(b, JobStatus::kFinished));
    EXPECT_EQ(status(a), JobStatus::kFinished);
    EXPECT_EQ(readFile(dir() + "a.flv"), first);
    EXPECT_EQ(readFile(dir() + "b.flv"), second);
    EXPECT_EQ(scheduler.ProcessCount(), 0);
}

TEST_F(DownloadJobs, StopFreesOneSlotStartsTheNextAndTheStoppedJobCanRestart)
{
    scheduler.setMaxSimultaneousJobs(1);
    const QByteArray slowBody = LocalHttpServer::patternBody(2 * 1024 * 1024);
    server.serve("/slow.flv", CannedReply::slow(slowBody, 16 * 1024, 20));
    server.serve("/next.flv", CannedReply::sized(LocalHttpServer::patternBody(10 * 1024)));

    const QString slow = accept("/slow.flv", "slow.flv");
    const QString next = accept("/next.flv", "next.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(slow).startsWith("Downloading ("); }, kWaitMs));

    scheduler.Stop(slow);
    EXPECT_EQ(status(slow), JobStatus::kCancelled);
    EXPECT_EQ(jobs.cell(slow, JobColumn::Speed), QStringLiteral(" - "));
    ASSERT_TRUE(waitForStatus(next, JobStatus::kFinished));
    EXPECT_EQ(scheduler.ProcessCount(), 0);
    EXPECT_EQ(scheduler.WorkingForm(slow), nullptr);

    // Start downloads it again from the beginning under the same name.
    server.serve("/slow.flv", CannedReply::sized(slowBody));
    ASSERT_TRUE(scheduler.Start(slow));
    ASSERT_TRUE(waitForStatus(slow, JobStatus::kFinished));
    EXPECT_EQ(readFile(dir() + "slow.flv"), slowBody);
    EXPECT_FALSE(QFile::exists(dir() + "slow(1).flv"));
}

TEST_F(DownloadJobs, StopBeforeTheFirstReportCancelsTheTransfer)
{
    server.serve("/late.flv", CannedReply::slow(LocalHttpServer::patternBody(256 * 1024), 1024, 200));
    const QString key = accept("/late.flv", "late.flv");
    ASSERT_EQ(status(key), JobStatus::kConnecting);
    scheduler.Stop(key);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    // The cancelled transfer cannot write the row any more.
    QTest::qWait(600);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    EXPECT_EQ(scheduler.ProcessCount(), 0);
}

TEST_F(DownloadJobs, AFailedTransferShowsFailedGivesItsSlotBackAndTheNextJobStarts)
{
    scheduler.setMaxSimultaneousJobs(1);
    server.serve("/gone.flv", CannedReply::error(404, "Not Found"));
    server.serve("/ok.flv", CannedReply::sized(LocalHttpServer::patternBody(4096)));

    const QString gone = accept("/gone.flv", "gone.flv");
    const QString ok = accept("/ok.flv", "ok.flv");
    ASSERT_TRUE(waitForStatus(gone, JobStatus::kFailed));
    ASSERT_TRUE(waitForStatus(ok, JobStatus::kFinished));
    EXPECT_EQ(scheduler.ProcessCount(), 0);
    EXPECT_TRUE(JobStatus::isEnded(status(gone)));
}

TEST_F(DownloadJobs, DeletingARunningJobRemovesTheRowAndKeepsTheSlotCountRight)
{
    server.serve("/del.flv", CannedReply::slow(LocalHttpServer::patternBody(1024 * 1024), 8 * 1024, 20));
    const QString key = accept("/del.flv", "del.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(key).startsWith("Downloading ("); }, kWaitMs));
    scheduler.Delete(key);
    EXPECT_FALSE(jobs.contains(key));
    EXPECT_EQ(scheduler.ProcessCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
}

TEST_F(DownloadJobs, ADownloadInAnotherFormatIsConvertedAndTheOriginalDeleted)
{
    QString problem;
    const QString source = dir() + "source.flv";
    ASSERT_TRUE(makeTestFlv(source, 2, QStringLiteral("160x120"), &problem)) << problem.toStdString();
    QFile sourceFile(source);
    ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
    server.serve("/quillfen/clip.flv", CannedReply::sized(sourceFile.readAll()));
    deleteOriginal = true;
    QStringList statuses;
    QObject::connect(&jobs, &JobListModel::rowChanged, &jobs, [&](const QString& key, JobColumn column) {
        if (column == JobColumn::Status)
            statuses << status(key);
    });

    const QString key = accept("/quillfen/clip.flv", "clip.flv", "WMV - Windows Media Video (*.wmv)");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished, 60000)) << status(key).toStdString();

    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                            [](const QString& s) { return s.startsWith("Converting ("); }));
    // The converter never proposes the unnumbered name.
    EXPECT_EQ(jobs.cell(key, JobColumn::Name), QStringLiteral("clip(1).wmv"));
    const QFileInfo output(dir() + "clip(1).wmv");
    ASSERT_TRUE(output.isFile());
    EXPECT_GT(output.size(), 0);
    EXPECT_FALSE(QFile::exists(dir() + "clip.flv"));
    const QString sizeText = QString::number(double(output.size()) / 1024.0 / 1024.0, 'f', 2) + "MB";
    EXPECT_EQ(jobs.cell(key, JobColumn::Size), sizeText);
    EXPECT_EQ(jobs.cell(key, JobColumn::Completed), sizeText);
    EXPECT_EQ(scheduler.ProcessCount(), 0);
}

TEST_F(DownloadJobs, AConverterErrorEndsTheJobFailedAndFreesTheSlot)
{
    scheduler.setMaxSimultaneousJobs(1);
    server.serve("/junk.flv", CannedReply::sized(LocalHttpServer::patternBody(64 * 1024)));
    server.serve("/after.flv", CannedReply::sized(LocalHttpServer::patternBody(1024)));

    const QString junk = accept("/junk.flv", "junk.flv", "WMV - Windows Media Video (*.wmv)");
    const QString after = accept("/after.flv", "after.flv");
    ASSERT_TRUE(waitForStatus(junk, JobStatus::kFailed, 60000)) << status(junk).toStdString();
    ASSERT_TRUE(waitForStatus(after, JobStatus::kFinished));
    EXPECT_EQ(scheduler.ProcessCount(), 0);
    // The downloaded file stays when its conversion failed.
    EXPECT_TRUE(QFile::exists(dir() + "junk.flv"));
}

TEST_F(DownloadJobs, PendingRowsStartTopFirstAndDeletingOneLeavesTheSlots)
{
    scheduler.setMaxSimultaneousJobs(1);
    server.serve("/run.flv", CannedReply::slow(LocalHttpServer::patternBody(256 * 1024), 16 * 1024, 20));
    for (const char* path : {"/top.flv", "/middle.flv", "/bottom.flv"})
        server.serve(path, CannedReply::sized(LocalHttpServer::patternBody(2048)));

    const QString run = accept("/run.flv", "run.flv");
    const QString top = accept("/top.flv", "top.flv");
    const QString middle = accept("/middle.flv", "middle.flv");
    const QString bottom = accept("/bottom.flv", "bottom.flv");
    scheduler.Delete(middle);
    EXPECT_FALSE(jobs.contains(middle));
    EXPECT_EQ(scheduler.ProcessCount(), 1);
    EXPECT_EQ(status(run), JobStatus::kConnecting);

    QStringList finishedOrder;
    QObject::connect(&jobs, &JobListModel::rowChanged, &jobs, [&](const QString& key, JobColumn column) {
        if (column == JobColumn::Status && status(key) == JobStatus::kFinished)
            finishedOrder << key;
    });
    ASSERT_TRUE(waitForStatus(bottom, JobStatus::kFinished));
    EXPECT_EQ(finishedOrder, (QStringList{run, top, bottom}));
}

TEST_F(DownloadJobs, StartOnAFinishedDownloadFetchesItAgainUnderTheSameName)
{
    const QByteArray first = LocalHttpServer::patternBody(8192);
    server.serve("/again.flv", CannedReply::sized(first));
    const QString key = accept("/again.flv", "again.flv");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished));

    const QByteArray second = LocalHttpServer::patternBody(20000).mid(7);
    server.serve("/again.flv", CannedReply::sized(second));
    ASSERT_TRUE(scheduler.Start(key));
    EXPECT_EQ(status(key), JobStatus::kConnecting);
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished));
    EXPECT_EQ(readFile(dir() + "again.flv"), second);
    EXPECT_EQ(jobs.cell(key, JobColumn::Name), QStringLiteral("again.flv"));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{"again.flv"});
}

TEST_F(DownloadJobs, AConnectionDroppedAtHalfIsResumedAndTheJobFinishesWithTheExactBody)
{
    const QByteArray body = LocalHttpServer::patternBody(1024 * 1024);
    server.serveInTurn("/cut.flv", {CannedReply::ranged(body, "\"c1\"").droppedAfter(body.size() / 2),
                                    CannedReply::ranged(body, "\"c1\"")});
    const QString key = accept("/cut.flv", "cut.flv");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished));
    EXPECT_EQ(readFile(dir() + "cut.flv"), body);
    const auto resumed = server.requestsWith("Range");
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed[0].header("Range"), "bytes=" + QByteArray::number(server.requests()[0].bodySent) + "-");
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{"cut.flv"});
}

TEST_F(DownloadJobs, StopThenStartContinuesFromThePartialFile)
{
    const QByteArray body = LocalHttpServer::patternBody(2 * 1024 * 1024);
    CannedReply slow = CannedReply::ranged(body, "\"s1\"");
    slow.pieceSize = 16 * 1024;
    slow.pauseMs = 10;
    server.serve("/part.flv", slow);
    const QString key = accept("/part.flv", "part.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(key).startsWith("Downloading ("); }, kWaitMs));
    scheduler.Stop(key);
    ASSERT_EQ(status(key), JobStatus::kCancelled);
    const qint64 kept = QFileInfo(dir() + "part.flv.part").size();
    ASSERT_GT(kept, 0);
    EXPECT_FALSE(QFile::exists(dir() + "part.flv"));

    ASSERT_TRUE(scheduler.Start(key));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished));
    EXPECT_EQ(readFile(dir() + "part.flv"), body);
    const auto resumed = server.requestsWith("Range");
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed[0].header("Range"), "bytes=" + QByteArray::number(kept) + "-");
    // Nothing fetched twice beyond what the network layer had taken in before the stop.
    EXPECT_LE(server.requests()[0].bodySent + resumed[0].bodySent, body.size() + 256 * 1024);
}
