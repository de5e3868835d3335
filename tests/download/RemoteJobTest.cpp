// Rows handed to a real aria2c over JSON-RPC, its files served by a local server that
// wants the page's cookie.
#include "download/RemoteJob.h"
#include "download/RemoteParams.h"
#include "jobs/JobQueue.h"
#include "platform/FileNames.h"
#include "remote/RemoteEngine.h"
#include "support/Aria2Engine.h"
#include "support/CommandLines.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kWaitMs = 30000;
const QByteArray kSecret = "tide-secret-4f1c9e";
const QByteArray kCookie = "session=tide-42";
const QByteArray kReferer = "http://127.0.0.1/page.html";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the program logs while a test runs.
QStringList* g_messages = nullptr;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_messages)
        g_messages->append(text);
}

class RemoteJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(aria2.start()) << aria2.output().toStdString();
        useToken(kSecret);
        queue.setRunnerFactory(RemoteJob::kKind, RemoteJob::factory(engine));
        queue.setStopHook(RemoteJob::kKind, RemoteJob::stopHook(engine));
        queue.setDeleteHook(RemoteJob::kKind, RemoteJob::deleteHook(engine));
        g_messages = &messages;
        previousHandler = qInstallMessageHandler(keepMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        g_messages = nullptr;
    }

    void useToken(const QByteArray& token)
    {
        engine.setAddress(EngineAddress::check(aria2.rpcUrl().toString()));
        engine.setToken(QString::fromUtf8(token));
    }

    // A file that answers 403 without the page's cookie, sent slowly enough to act on mid-way.
    void serveFile(const QByteArray& path, const QByteArray& body, int pauseMs = 0)
    {
        CannedReply reply = CannedReply::ranged(body, "\"tide-1\"");
        reply.pieceSize = 32 * 1024;
        reply.pauseMs = pauseMs;
        reply.required = {{"Cookie", kCookie}};
        server.serve(path, reply);
    }

    // A row as the dialog submits it for the engine, with a browser record's headers.
    QString submit(const QString& path, const QString& fileName)
    {
        RemoteJobSetup setup;
        setup.url = server.url(path).toString();
        setup.fileName = fileName;
        setup.sizeText = QStringLiteral("unknown");
        setup.engineText = aria2.rpcUrl().toString();
        setup.headers = {{"Cookie", kCookie}, {"Referer", kReferer}, {"User-Agent", "TideBrowser/1.0"}};
        return queue.submit(setup.row());
    }

    QString gid(const QString& key) const { return jobs.entry(key)->params<RemoteParams>()->gid(); }
    QString status(const QString& key) const { return jobs.cell(key, JobColumn::Status); }

    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
    bool waitForStatus(const QString& key, const QString& text)
    {
        return waitFor([&] { return status(key) == text; });
    }
    // The engine has fetched some of the file, not all of it.
    bool waitUntilPartWay(const QString& key, qint64 size)
    {
        return waitFor([&] {
            const qint64 done = jobs.entry(key)->CompletedBytes;
            return done > 0 && done < size && jobs.status(key).kind() == JobStatus::Kind::Downloading;
        });
    }

    LocalHttpServer server;
    Aria2Engine aria2{kSecret};
    RemoteEngine engine;
    JobQueue queue;
    JobListModel& jobs = queue.jobs();
    QStringList messages;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(RemoteJobs, ARecordWithItsCookieLandsInTheEngineByteForByte)
{
    const QByteArray body = LocalHttpServer::patternBody(1536 * 1024 + 7);
    serveFile("/clip.mp4", body);
    const QString key = submit(QStringLiteral("/clip.mp4"), QStringLiteral("clip.mp4"));

    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << " "
                                                          << jobs.status(key).reason().toStdString();
    EXPECT_EQ(readFile(aria2.folder() + QStringLiteral("clip.mp4")), body);
    EXPECT_EQ(jobs.cell(key, JobColumn::Size), MegabytesText(body.size()));
    EXPECT_EQ(jobs.cell(key, JobColumn::Completed), MegabytesText(body.size()));
    EXPECT_EQ(aria2.state(gid(key)), QStringLiteral("complete"));
    const QList<LocalHttpServer::Request> fetched = server.requestsWith("Cookie");
    ASSERT_FALSE(fetched.isEmpty());
    EXPECT_EQ(fetched.first().header("Referer"), kReferer);
    EXPECT_EQ(fetched.first().header("User-Agent"), QByteArray("TideBrowser/1.0"));

    // The token went in call bodies only: on no command line, in no message.
    EXPECT_EQ(commandLinesWith(kSecret), QStringList());
    EXPECT_FALSE(messages.join(u'\n').contains(QString::fromUtf8(kSecret))) << messages.join(u'\n').toStdString();
}

TEST_F(RemoteJobs, StopPausesTheDownloadThereAndStartResumesIt)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    serveFile("/long.mp4", body, 40);
    const QString key = submit(QStringLiteral("/long.mp4"), QStringLiteral("long.mp4"));
    ASSERT_TRUE(waitUntilPartWay(key, body.size())) << status(key).toStdString();

    queue.Stop(key);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    ASSERT_TRUE(waitFor([&] { return aria2.state(gid(key)) == QStringLiteral("paused"); })) << aria2.state(gid(key)).toStdString();

    ASSERT_TRUE(queue.Start(key));
    ASSERT_TRUE(waitFor([&] { return aria2.state(gid(key)) != QStringLiteral("paused"); }));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << jobs.status(key).reason().toStdString();
    EXPECT_EQ(readFile(aria2.folder() + QStringLiteral("long.mp4")), body);
}

TEST_F(RemoteJobs, DeleteRemovesTheDownloadAndItsResultFromTheEngine)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    serveFile("/gone.mp4", body, 40);
    const QString key = submit(QStringLiteral("/gone.mp4"), QStringLiteral("gone.mp4"));
    ASSERT_TRUE(waitUntilPartWay(key, body.size())) << status(key).toStdString();
    const QString id = gid(key);

    queue.Delete(key);
    EXPECT_FALSE(jobs.contains(key));
    QString error;
    ASSERT_TRUE(waitFor([&] { return !aria2.call(QStringLiteral("aria2.tellStatus"), {id}, &error); }));
    EXPECT_TRUE(error.contains(QStringLiteral("is not found"))) << error.toStdString();
}

TEST_F(RemoteJobs, TheEnginesRefusalOrFailureIsTheRowsReason)
{
    server.serve("/missing.mp4", CannedReply::error(404, "Not Found"));
    const struct {
        const char* question;
        QByteArray token;
        QString path;
        QString reason;
    } cases[] = {
        {"a wrong token: does the row fail with the engine's refusal?", "not-the-secret", QStringLiteral("/missing.mp4"),
         QStringLiteral("Unauthorized")},
        {"a file the server does not have: does aria2's errorCode and errorMessage show?", kSecret,
         QStringLiteral("/missing.mp4"), QStringLiteral("(error 3)")},
        {"an address aria2 could fetch but the web may not name: is it refused here?", kSecret,
         QStringLiteral("file:///etc/passwd"), QStringLiteral("file")},
    };
    for (const auto& c : cases) {
        useToken(c.token);
        RemoteJobSetup setup;
        setup.url = c.path.startsWith(u'/') ? server.url(c.path).toString() : c.path;
        setup.fileName = QStringLiteral("missing.mp4");
        setup.engineText = aria2.rpcUrl().toString();
        const QString key = queue.submit(setup.row());
        EXPECT_TRUE(waitForStatus(key, JobStatus::kFailed)) << c.question << " " << status(key).toStdString();
        EXPECT_TRUE(jobs.status(key).reason().contains(c.reason, Qt::CaseInsensitive))
            << c.question << " " << jobs.status(key).reason().toStdString();
    }
}

TEST_F(RemoteJobs, AnEngineThatGoesAwayIsWaitedForAndTheJobFinishes)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    serveFile("/far.mp4", body, 40);
    const QString key = submit(QStringLiteral("/far.mp4"), QStringLiteral("far.mp4"));
    ASSERT_TRUE(waitUntilPartWay(key, body.size())) << status(key).toStdString();

    // Restarted without a kept session, the engine no longer knows the id: the row hands
    // the job over again under it, and aria2 continues from its control file.
    ASSERT_TRUE(aria2.stop());
    ASSERT_TRUE(waitFor([&] { return jobs.status(key).waitsForEngine(); })) << status(key).toStdString();
    EXPECT_TRUE(status(key).startsWith(QStringLiteral("Waiting for the engine"))) << status(key).toStdString();
    EXPECT_NE(jobs.status(key).reason(), QString());
    ASSERT_TRUE(aria2.start()) << aria2.output().toStdString();

    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << " "
                                                          << jobs.status(key).reason().toStdString();
    EXPECT_EQ(readFile(aria2.folder() + QStringLiteral("far.mp4")), body);
    EXPECT_EQ(jobs.cell(key, JobColumn::Size), MegabytesText(body.size()));
    // Continued from what the engine had, not fetched again from the start.
    const QList<LocalHttpServer::Request> ranged = server.requestsWith("Range");
    EXPECT_TRUE(std::any_of(ranged.cbegin(), ranged.cend(),
                            [](const LocalHttpServer::Request& r) { return !r.header("Range").startsWith("bytes=0-"); }));
}
