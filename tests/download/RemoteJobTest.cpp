// Rows handed to a real aria2c over JSON-RPC, its files served by a local server that
// wants the page's cookie.
#include "download/RemoteJob.h"
#include "download/RemoteParams.h"
#include "jobs/JobListFile.h"
#include "jobs/JobQueue.h"
#include "platform/FileNames.h"
#include "remote/RemoteEngine.h"
#include "support/Aria2Engine.h"
#include "support/CommandLines.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

// An address where no engine answers: a loopback port that was free a moment ago.
QString nowhere()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(probe.serverPort());
}

// Stands between the program and the engine, passing everything on except the calls that
// add a download, which it holds until released: an engine slow to answer an add.
class AddHoldingRelay : public QObject {
public:
    explicit AddHoldingRelay(quint16 enginePort)
        : enginePort_(enginePort)
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                auto* engine = new QTcpSocket(client);
                engine->connectToHost(QHostAddress::LocalHost, enginePort_);
                connect(engine, &QTcpSocket::readyRead, client, [this, client, engine] {
                    const QByteArray bytes = engine->readAll();
                    answers_ += bytes.startsWith("HTTP/") ? 1 : 0;
                    client->write(bytes);
                });
                connect(client, &QTcpSocket::readyRead, engine, [this, client, engine] {
                    const QByteArray bytes = client->readAll();
                    if (bytes.contains("aria2.addUri"))
                        held_.append({engine, bytes});
                    else
                        engine->write(bytes);
                });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(server_.serverPort()); }
    int held() const { return int(held_.size()); }
    // The engine's answers passed back so far.
    int answers() const { return answers_; }
    void release()
    {
        for (const auto& [engine, bytes] : held_)
            engine->write(bytes);
        held_.clear();
    }

private:
    quint16 enginePort_;
    QTcpServer server_;
    QList<std::pair<QTcpSocket*, QByteArray>> held_;
    int answers_ = 0;
};

void setHooks(JobQueue& queue, RemoteEngine& engine)
{
    queue.setRunnerFactory(RemoteJob::kKind, RemoteJob::factory(engine));
    queue.setStopHook(RemoteJob::kKind, RemoteJob::stopHook(engine));
    queue.setDeleteHook(RemoteJob::kKind, RemoteJob::deleteHook(engine));
}

class RemoteJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(aria2.start()) << aria2.output().toStdString();
        useToken(kSecret);
        setHooks(queue, engine);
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
    QString submit(const QString& path, const QString& fileName) { return submitUrl(server.url(path), fileName); }
    QString submitUrl(const QUrl& url, const QString& fileName)
    {
        RemoteJobSetup setup;
        setup.url = url.toString();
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

TEST_F(RemoteJobs, StopWhileTheEngineIsStillAddingLeavesTheDownloadPausedThere)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    serveFile("/early.mp4", body, 40);
    AddHoldingRelay relay(quint16(aria2.rpcUrl().port()));
    engine.setAddress(EngineAddress::check(relay.address()));
    const QString key = submit(QStringLiteral("/early.mp4"), QStringLiteral("early.mp4"));
    const QString id = gid(key);
    ASSERT_TRUE(waitFor([&] { return relay.held() > 0; }));

    // The pause is answered (the engine knows no such download yet) before the add gets there.
    const int answered = relay.answers();
    queue.Stop(key);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    ASSERT_TRUE(waitFor([&] { return relay.answers() > answered; }));
    relay.release();
    ASSERT_TRUE(waitFor([&] { return !aria2.state(id).isEmpty(); }));
    EXPECT_EQ(aria2.state(id), QStringLiteral("paused"));
}

TEST_F(RemoteJobs, TheCookieGoesOnlyToTheRecordsOriginAlongARedirect)
{
    LocalHttpServer other;
    ASSERT_TRUE(other.isListening());
    const QByteArray body = LocalHttpServer::patternBody(512 * 1024 + 3);
    serveFile("/here.mp4", body);
    other.serve("/there.mp4", CannedReply::ranged(body, "\"tide-2\""));
    const struct {
        const char* question;
        QByteArray from;
        QUrl to;
        LocalHttpServer* holder;
        bool cookieThere;
    } cases[] = {
        {"a redirect to another port: does the file arrive while that server never sees the cookie?", "/away.mp4",
         other.url(QStringLiteral("/there.mp4")), &other, false},
        {"a redirect within the record's origin: does the cookie still go, so the file arrives?", "/moved.mp4",
         server.url(QStringLiteral("/here.mp4")), &server, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        server.serve(c.from, CannedReply::redirect(c.to.toEncoded()));
        const QString name = QStringLiteral("redirected-%1.mp4").arg(++n);
        const QString key = submitUrl(server.url(QString::fromUtf8(c.from)), name);
        ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished))
            << c.question << " " << status(key).toStdString() << " " << jobs.status(key).reason().toStdString();
        EXPECT_EQ(readFile(aria2.folder() + name), body) << c.question;
        const QList<LocalHttpServer::Request> fetched = c.holder->requests();
        ASSERT_FALSE(fetched.isEmpty()) << c.question;
        for (const LocalHttpServer::Request& r : fetched)
            EXPECT_EQ(r.header("Cookie"), c.cookieThere ? kCookie : QByteArray()) << c.question << " " << r.path.toStdString();
        EXPECT_EQ(fetched.last().header("Referer"), kReferer) << c.question;
    }
}

TEST_F(RemoteJobs, AKeptRowComesBackPausedThereAndStartResumesIt)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    serveFile("/kept.mp4", body, 40);
    const QString key = submit(QStringLiteral("/kept.mp4"), QStringLiteral("kept.mp4"));
    ASSERT_TRUE(waitUntilPartWay(key, body.size())) << status(key).toStdString();
    const QString id = gid(key);

    // The program ends with the row running: the list is kept, the engine downloads on.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString listPath = state.filePath(QStringLiteral("jobs.json"));
    JobListFile kept(jobs, listPath);
    ASSERT_EQ(kept.save(), std::nullopt);
    queue.closeAll();
    EXPECT_EQ(aria2.state(id), QStringLiteral("active"));

    // The next start reads the row back stopped, and stopped it is on the engine too.
    JobQueue next;
    setHooks(next, engine);
    JobListFile readBack(next.jobs(), listPath);
    readBack.setParamsReader(RemoteParams::kType, &RemoteParams::fromJson);
    ASSERT_EQ(readBack.load(), QString());
    ASSERT_EQ(next.jobs().count(), 1);
    const QString restored = next.jobs().keyAt(0);
    EXPECT_EQ(next.jobs().cell(restored, JobColumn::Status), JobStatus::kCancelled);
    next.stopKept();
    ASSERT_TRUE(waitFor([&] { return aria2.state(id) == QStringLiteral("paused"); })) << aria2.state(id).toStdString();

    ASSERT_TRUE(next.Start(restored));
    ASSERT_TRUE(waitFor([&] { return next.jobs().cell(restored, JobColumn::Status) == JobStatus::kFinished; }))
        << next.jobs().cell(restored, JobColumn::Status).toStdString();
    EXPECT_EQ(readFile(aria2.folder() + QStringLiteral("kept.mp4")), body);
}

TEST_F(RemoteJobs, DeleteRemovesTheDownloadAndItsResultFromTheEngine)
{
    const QByteArray body = LocalHttpServer::patternBody(3 * 1024 * 1024);
    const struct {
        const char* question;
        QByteArray path;
        int pauseMs;
        bool engineAway;
    } cases[] = {
        {"the engine answers: is the download gone there, result and all?", "/gone.mp4", 40, false},
        // Slow enough that the engine is still at it well after the first removal failed.
        {"the engine is away at the Delete and back right after: is it asked again and the download gone?",
         "/later.mp4", 200, true},
    };
    for (const auto& c : cases) {
        serveFile(c.path, body, c.pauseMs);
        const QString key = submit(QString::fromUtf8(c.path), QString::fromUtf8(c.path.mid(1)));
        ASSERT_TRUE(waitUntilPartWay(key, body.size())) << c.question << " " << status(key).toStdString();
        const QString id = gid(key);

        if (c.engineAway)
            engine.setAddress(EngineAddress::check(nowhere()));
        queue.Delete(key);
        EXPECT_FALSE(jobs.contains(key)) << c.question;
        useToken(kSecret);

        QString error;
        ASSERT_TRUE(waitFor([&] { return !aria2.call(QStringLiteral("aria2.tellStatus"), {id}, &error); }))
            << c.question << " " << aria2.state(id).toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("is not found"))) << c.question << " " << error.toStdString();
    }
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
