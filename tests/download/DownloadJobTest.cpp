#include "convert/ConvertJob.h"
#include "download/DownloadJob.h"
#include "download/DownloaderIII.h"
#include "jobs/JobQueue.h"
#include "jobs/JobStatus.h"
#include "platform/FileNames.h"
#include "platform/ProgramFolder.h"
#include "support/CommandLines.h"
#include "support/LocalHttpServer.h"
#include "support/NginxHttpsServer.h"
#include "support/NginxRtmpServer.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSslConfiguration>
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

// The job queue running real download jobs over a local HTTP server.
class DownloadJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ProgramFolder::setPath(TW_PROGRAM_DIR);
        ASSERT_TRUE(server.isListening());
        queue.setRunnerFactory(DownloadJob::kKind,
                               DownloadJob::factory([this] { return deleteOriginal; }, [this] { return stallMs; }));
        queue.setDeleteHook(DownloadJob::kKind, DownloadJob::deleteHook());
        QObject::connect(&queue, &JobQueue::commandStateChanged, &queue, [this] { ++resets; });
        QObject::connect(&queue, &JobQueue::runnerStarted, &queue, [this](const QString& key) {
            ++started;
            QObject::connect(queue.runner(key), &JobRunner::closed, &queue, [this] { ++closed; });
        });
    }

    // A new row as the dialog submits it.
    QString accept(const QString& path, const QString& fileName, const QString& convertType = {})
    {
        DownloadJobSetup setup;
        setup.url = url(path);
        setup.folder = dir();
        setup.fileName = fileName;
        setup.convertType = convertType.isEmpty() ? noConversion(fileName) : convertType;
        return queue.submit(setup.row());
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
    bool deleteOriginal = false;
    int stallMs = 60000;
    JobQueue queue;
    JobListModel& jobs = queue.jobs();
    int resets = 0;
    int started = 0;
    int closed = 0;
};

// Converter processes whose command line names the path.
int convertersWriting(const QString& path)
{
    return int(commandLinesWith(path.toUtf8()).size());
}

} // namespace

// The program's end while a download and a conversion run: both stop, the converter
// process goes, and nothing reports into the gone list (run under ASan too).
TEST_F(DownloadJobs, ClosingTheProgramWhileTwoJobsRunStopsBoth)
{
    QString problem;
    const QString clip = dir() + "long.flv";
    ASSERT_TRUE(makeTestFlv(clip, 60, QStringLiteral("320x240"), &problem)) << problem.toStdString();
    server.serve("/slow.flv", CannedReply::slow(LocalHttpServer::patternBody(4 * 1024 * 1024), 16 * 1024, 20));
    auto program = std::make_unique<JobQueue>();
    program->setRunnerFactory(DownloadJob::kKind, DownloadJob::factory([] { return false; }));
    program->setRunnerFactory(ConvertJob::kKind, ConvertJob::factory());
    JobListModel& rows = program->jobs();

    DownloadJobSetup download;
    download.url = url("/slow.flv");
    download.folder = dir();
    download.fileName = "slow.flv";
    download.convertType = noConversion("slow.flv");
    const QString downloading = program->submit(download.row());
    const std::optional<JobEntry> conversion = ConvertJob::newRow(clip, "WMV - Windows Media Video (*.wmv)", dir());
    ASSERT_TRUE(conversion);
    const QString converting = program->submit(*conversion);
    const QString output = dir() + rows.cell(converting, JobColumn::Name);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return rows.status(downloading).kind() == JobStatus::Kind::Downloading
            && rows.status(converting).kind() == JobStatus::Kind::Converting && convertersWriting(output) > 0;
    }, kWaitMs)) << rows.cell(downloading, JobColumn::Status).toStdString() << " / "
                 << rows.cell(converting, JobColumn::Status).toStdString();

    QPointer<JobRunner> transfer = program->runner(downloading);
    QPointer<JobRunner> converter = program->runner(converting);
    program->closeAll();
    EXPECT_TRUE(transfer->isClosed());
    EXPECT_TRUE(converter->isClosed());
    EXPECT_FALSE(program->Start(downloading)); // nothing starts once the program ends
    program.reset();
    EXPECT_TRUE(transfer.isNull());
    EXPECT_TRUE(converter.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return convertersWriting(output) == 0; }, 5000));
    QTest::qWait(300); // late network and process events find no job
}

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
    EXPECT_EQ(queue.ProcessCount(), 0);
    EXPECT_GE(resets, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
}

TEST_F(DownloadJobs, WithOneSlotTheSecondDownloadWaitsAndStartsByItself)
{
    queue.setMaxSimultaneousJobs(1);
    const QByteArray first = LocalHttpServer::patternBody(512 * 1024);
    const QByteArray second = LocalHttpServer::patternBody(100 * 1024);
    server.serve("/a.flv", CannedReply::slow(first, 32 * 1024, 10));
    server.serve("/b.flv", CannedReply::sized(second));

    const QString a = accept("/a.flv", "a.flv");
    const QString b = accept("/b.flv", "b.flv");
    EXPECT_EQ(status(b), JobStatus::kPending);
    EXPECT_EQ(queue.ProcessCount(), 1);

    ASSERT_TRUE(waitForStatus(b, JobStatus::kFinished));
    EXPECT_EQ(status(a), JobStatus::kFinished);
    EXPECT_EQ(readFile(dir() + "a.flv"), first);
    EXPECT_EQ(readFile(dir() + "b.flv"), second);
    EXPECT_EQ(queue.ProcessCount(), 0);
}

TEST_F(DownloadJobs, StopFreesOneSlotStartsTheNextAndTheStoppedJobCanRestart)
{
    queue.setMaxSimultaneousJobs(1);
    const QByteArray slowBody = LocalHttpServer::patternBody(2 * 1024 * 1024);
    server.serve("/slow.flv", CannedReply::slow(slowBody, 16 * 1024, 20));
    server.serve("/next.flv", CannedReply::sized(LocalHttpServer::patternBody(10 * 1024)));

    const QString slow = accept("/slow.flv", "slow.flv");
    const QString next = accept("/next.flv", "next.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(slow).startsWith("Downloading ("); }, kWaitMs));

    queue.Stop(slow);
    EXPECT_EQ(status(slow), JobStatus::kCancelled);
    EXPECT_EQ(jobs.cell(slow, JobColumn::Speed), QStringLiteral(" - "));
    ASSERT_TRUE(waitForStatus(next, JobStatus::kFinished));
    EXPECT_EQ(queue.ProcessCount(), 0);
    EXPECT_EQ(queue.runner(slow), nullptr);

    // Start downloads it again from the beginning under the same name.
    server.serve("/slow.flv", CannedReply::sized(slowBody));
    ASSERT_TRUE(queue.Start(slow));
    ASSERT_TRUE(waitForStatus(slow, JobStatus::kFinished));
    EXPECT_EQ(readFile(dir() + "slow.flv"), slowBody);
    EXPECT_FALSE(QFile::exists(dir() + "slow(1).flv"));
}

TEST_F(DownloadJobs, StopBeforeTheFirstReportCancelsTheTransfer)
{
    server.serve("/late.flv", CannedReply::slow(LocalHttpServer::patternBody(256 * 1024), 1024, 200));
    const QString key = accept("/late.flv", "late.flv");
    ASSERT_EQ(status(key), JobStatus::kConnecting);
    queue.Stop(key);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    // The cancelled transfer cannot write the row any more.
    QTest::qWait(600);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    EXPECT_EQ(queue.ProcessCount(), 0);
}

TEST_F(DownloadJobs, AFailedTransferShowsFailedGivesItsSlotBackAndTheNextJobStarts)
{
    queue.setMaxSimultaneousJobs(1);
    server.serve("/gone.flv", CannedReply::error(404, "Not Found"));
    server.serve("/ok.flv", CannedReply::sized(LocalHttpServer::patternBody(4096)));

    const QString gone = accept("/gone.flv", "gone.flv");
    const QString ok = accept("/ok.flv", "ok.flv");
    ASSERT_TRUE(waitForStatus(gone, JobStatus::kFailed));
    // Why is kept with the row for its tooltip, never in a column; a 4xx is not retried.
    const QModelIndex cell = jobs.index(jobs.rowOf(gone), int(JobColumn::Status));
    EXPECT_EQ(jobs.data(cell).toString(), JobStatus::kFailed);
    EXPECT_EQ(jobs.data(cell, Qt::ToolTipRole).toString(), QStringLiteral("404 Not Found"));
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(waitForStatus(ok, JobStatus::kFinished));
    EXPECT_EQ(queue.ProcessCount(), 0);
    EXPECT_TRUE(jobs.status(gone).isEnded());
}

TEST_F(DownloadJobs, DeletingARunningJobRemovesTheRowAndKeepsTheSlotCountRight)
{
    server.serve("/del.flv", CannedReply::slow(LocalHttpServer::patternBody(1024 * 1024), 8 * 1024, 20));
    const QString key = accept("/del.flv", "del.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(key).startsWith("Downloading ("); }, kWaitMs));
    queue.Delete(key);
    EXPECT_FALSE(jobs.contains(key));
    EXPECT_EQ(queue.ProcessCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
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
    EXPECT_EQ(queue.ProcessCount(), 0);
}

TEST_F(DownloadJobs, AConverterErrorEndsTheJobFailedAndFreesTheSlot)
{
    queue.setMaxSimultaneousJobs(1);
    server.serve("/junk.flv", CannedReply::sized(LocalHttpServer::patternBody(64 * 1024)));
    server.serve("/after.flv", CannedReply::sized(LocalHttpServer::patternBody(1024)));

    const QString junk = accept("/junk.flv", "junk.flv", "WMV - Windows Media Video (*.wmv)");
    const QString after = accept("/after.flv", "after.flv");
    ASSERT_TRUE(waitForStatus(junk, JobStatus::kFailed, 60000)) << status(junk).toStdString();
    ASSERT_TRUE(waitForStatus(after, JobStatus::kFinished));
    EXPECT_EQ(queue.ProcessCount(), 0);
    // The downloaded file stays when its conversion failed.
    EXPECT_TRUE(QFile::exists(dir() + "junk.flv"));
}

TEST_F(DownloadJobs, PendingRowsStartTopFirstAndDeletingOneLeavesTheSlots)
{
    queue.setMaxSimultaneousJobs(1);
    server.serve("/run.flv", CannedReply::slow(LocalHttpServer::patternBody(256 * 1024), 16 * 1024, 20));
    for (const char* path : {"/top.flv", "/middle.flv", "/bottom.flv"})
        server.serve(path, CannedReply::sized(LocalHttpServer::patternBody(2048)));

    const QString run = accept("/run.flv", "run.flv");
    const QString top = accept("/top.flv", "top.flv");
    const QString middle = accept("/middle.flv", "middle.flv");
    const QString bottom = accept("/bottom.flv", "bottom.flv");
    queue.Delete(middle);
    EXPECT_FALSE(jobs.contains(middle));
    EXPECT_EQ(queue.ProcessCount(), 1);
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
    ASSERT_TRUE(queue.Start(key));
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
    queue.Stop(key);
    ASSERT_EQ(status(key), JobStatus::kCancelled);
    const qint64 kept = QFileInfo(dir() + "part.flv.part").size();
    ASSERT_GT(kept, 0);
    EXPECT_FALSE(QFile::exists(dir() + "part.flv"));
    EXPECT_EQ(jobs.cell(key, JobColumn::Completed), MegabytesText(kept)) << "the bytes kept for the resume";

    ASSERT_TRUE(queue.Start(key));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished));
    EXPECT_EQ(readFile(dir() + "part.flv"), body);
    // Delete of a finished row leaves its file alone.
    queue.Delete(key);
    EXPECT_EQ(readFile(dir() + "part.flv"), body);
    const auto resumed = server.requestsWith("Range");
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed[0].header("Range"), "bytes=" + QByteArray::number(kept) + "-");
    // Nothing fetched twice beyond what the network layer had taken in before the stop.
    EXPECT_LE(server.requests()[0].bodySent + resumed[0].bodySent, body.size() + 256 * 1024);
}

TEST_F(DownloadJobs, StopKeepsThePartialFileAndDeleteRemovesIt)
{
    server.serve("/gone.flv", CannedReply::slow(LocalHttpServer::patternBody(1024 * 1024), 8 * 1024, 20));
    const QString key = accept("/gone.flv", "gone.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(key).startsWith("Downloading ("); }, kWaitMs));
    queue.Stop(key);
    ASSERT_TRUE(QFileInfo(dir() + "gone.flv.part").size() > 0);
    queue.Delete(key);
    EXPECT_FALSE(jobs.contains(key));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(DownloadJobs, AServerErrorIsRetriedWhileTheRowShowsTheWaitAndTheJobFinishes)
{
    const QByteArray body = LocalHttpServer::patternBody(64 * 1024);
    server.serveInTurn("/busy.flv", {CannedReply::error(500, "Internal Server Error"), CannedReply::sized(body)});
    QStringList statuses;
    QStringList tooltips;
    QObject::connect(&jobs, &JobListModel::rowChanged, &jobs, [&](const QString& key, JobColumn column) {
        if (column != JobColumn::Status)
            return;
        statuses << status(key);
        tooltips << jobs.data(jobs.index(jobs.rowOf(key), int(column)), Qt::ToolTipRole).toString();
    });
    const QString key = accept("/busy.flv", "busy.flv");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << statuses.join(" | ").toStdString();
    EXPECT_EQ(readFile(dir() + "busy.flv"), body);
    const qsizetype at = statuses.indexOf(QStringLiteral("Retrying in 1 s (1/5)"));
    ASSERT_GE(at, 0) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(tooltips[at].contains("500")) << tooltips[at].toStdString();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(DownloadJobs, ATransferThatStallsLongerThanTheStallTimeIsRetriedAndFinishes)
{
    stallMs = 300;
    const QByteArray body = LocalHttpServer::patternBody(256 * 1024);
    server.serveInTurn("/stall.flv", {CannedReply::ranged(body, "\"t1\"").stalledAfter(0),
                                      CannedReply::ranged(body, "\"t1\"")});
    QElapsedTimer clock;
    clock.start();
    const QString key = accept("/stall.flv", "stall.flv");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished, 10000)) << status(key).toStdString();
    EXPECT_EQ(readFile(dir() + "stall.flv"), body);
    EXPECT_EQ(server.requests().size(), 2);
    // Far below the default 60 s: the setting reached the transfer.
    EXPECT_LT(clock.elapsed(), 8000);
}

// A media server that wants the page's cookie and referrer: the probe (through a
// redirect), the transfer, and its resume after Stop then Start all carry them; what the
// row holds beyond the travelling headers never goes out.
TEST_F(DownloadJobs, TheRowsHeadersGoWithTheProbeTheTransferAndTheResume)
{
    const QByteArray cookie = "session=s3cret";
    const QByteArray referer = "https://page.example/watch";
    const QByteArray body = LocalHttpServer::patternBody(2 * 1024 * 1024);
    CannedReply guarded = CannedReply::ranged(body, "\"g1\"");
    guarded.pieceSize = 16 * 1024;
    guarded.pauseMs = 10;
    guarded.required = {{"Cookie", cookie}, {"Referer", referer}};
    server.serve("/guarded.flv", guarded);
    server.serve("/moved.flv", CannedReply::redirect(server.url("/guarded.flv").toEncoded()));
    const JobHeaders headers{{"Cookie", cookie},
                             {"Referer", referer},
                             {"Range", "bytes=100-"},
                             {"If-Range", "\"other\""},
                             {"If-None-Match", "\"g1\""},
                             {"Authorization", "Basic dXNlcjpwYXNz"},
                             {"Accept-Encoding", "gzip"}};

    DownloaderIII probe;
    probe.RequestHeaders = headers;
    QSignalSpy probeEnded(&probe, &DownloaderIII::ProbeEnded);
    probe.GetURLFileSize(url("/moved.flv"));
    ASSERT_TRUE(probeEnded.wait(kWaitMs));
    EXPECT_EQ(probe.FileSize(), ByteCount::fromWhole(body.size()));

    DownloadJobSetup setup;
    setup.url = url("/guarded.flv");
    setup.folder = dir();
    setup.fileName = "guarded.flv";
    setup.convertType = noConversion(setup.fileName);
    setup.headers = headers;
    const QString key = queue.submit(setup.row());
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(key).startsWith("Downloading ("); }, kWaitMs));
    queue.Stop(key);
    const qint64 kept = QFileInfo(dir() + "guarded.flv.part").size();
    ASSERT_GT(kept, 0);
    ASSERT_TRUE(queue.Start(key));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << jobs.entry(key)->Status.reason().toStdString();
    EXPECT_EQ(readFile(dir() + "guarded.flv"), body);

    const auto sent = server.requests();
    ASSERT_GE(sent.size(), 4); // the redirect, the probe, the transfer, its resume
    for (const auto& request : sent) {
        EXPECT_EQ(request.header("Cookie"), cookie) << request.path.constData();
        EXPECT_EQ(request.header("Referer"), referer) << request.path.constData();
        for (const QByteArray name : {"Authorization", "If-None-Match"})
            EXPECT_TRUE(request.header(name).isEmpty()) << name.constData();
        EXPECT_NE(request.header("If-Range"), "\"other\"");
        EXPECT_NE(request.header("Range"), "bytes=100-");
        EXPECT_NE(request.header("Accept-Encoding"), "gzip");
    }
    const auto resumed = server.requestsWith("Range");
    ASSERT_EQ(resumed.size(), 1);
    EXPECT_EQ(resumed[0].header("Range"), "bytes=" + QByteArray::number(kept) + "-");
    // The headers live with the row only: no cell shows them.
    for (int column = 0; column < jobs.columnCount(); ++column)
        EXPECT_FALSE(jobs.index(jobs.rowCount() - 1, column).data().toString().contains("s3cret"));
}

// HTTPS is checked against the trusted authorities: a server whose authority is unknown
// ends the job "Failed!" at once with the handshake's reason and is never asked again;
// once its authority is trusted the same row downloads the file byte for byte.
TEST_F(DownloadJobs, AnUntrustedCertificateFailsTheJobOnceAndATrustedOneDownloads)
{
    QTemporaryDir site;
    ASSERT_TRUE(site.isValid());
    const QByteArray body = LocalHttpServer::patternBody(300 * 1024);
    QFile media(site.filePath("clip.flv"));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly) && media.write(body) == body.size());
    media.close();
    NginxHttpsServer https;
    ASSERT_TRUE(https.start(site.path())) << https.problem().toStdString();

    DownloadJobSetup setup;
    setup.url = https.url("/clip.flv");
    setup.folder = dir();
    setup.fileName = "clip.flv";
    setup.convertType = noConversion(setup.fileName);
    const QString key = queue.submit(setup.row());
    QStringList seen;
    QObject::connect(&jobs, &QAbstractItemModel::dataChanged, &queue, [&] { seen << status(key); });
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFailed));
    EXPECT_TRUE(jobs.entry(key)->Status.reason().startsWith("SSL handshake failed"))
        << jobs.entry(key)->Status.reason().toStdString();
    QTest::qWait(1500); // long enough for a first retry
    EXPECT_EQ(status(key), JobStatus::kFailed);
    EXPECT_FALSE(seen.join('|').contains("Retrying")) << seen.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(dir() + "clip.flv"));

    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(https.caFile());
    QSslConfiguration::setDefaultConfiguration(trusting);
    ASSERT_TRUE(queue.Start(key));
    const bool finished = waitForStatus(key, JobStatus::kFinished);
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(finished) << jobs.entry(key)->Status.reason().toStdString();
    EXPECT_EQ(readFile(dir() + "clip.flv"), body);
}
