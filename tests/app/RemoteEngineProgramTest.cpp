// The real program with a remote engine in its options: the job goes to a real aria2c with
// the page's cookie, the token stays out of setting.ini, the program's output and every
// command line, and a kept remote row comes back after the program's end following the
// same download on the engine.
#include "app/AppStart.h"
#include "app/frmMain.h"
#include "download/RemoteParams.h"
#include "jobs/JobListModel.h"
#include "jobs/JobQueue.h"
#include "platform/FileNames.h"
#include "support/Aria2Engine.h"
#include "support/CommandLines.h"
#include "support/LocalHttpServer.h"
#include "support/ProgramSandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kSecret = "program-secret-7d2a";
const QByteArray kCookie = "tide=kept";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class RemoteEngineProgramTest : public QObject {
    Q_OBJECT

private slots:
    void aKeptRemoteRowFollowsItsDownloadAfterTheProgramsEnd()
    {
        ProgramSandbox folder;
        QVERIFY(folder.isValid());
        const QString state = folder.filePath(QStringLiteral("state"));
        qputenv("XDG_STATE_HOME", state.toUtf8());
        Aria2Engine aria2(kSecret);
        QVERIFY2(aria2.start(), aria2.output().constData());
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = LocalHttpServer::patternBody(6 * 1024 * 1024);
        CannedReply reply = CannedReply::ranged(body, "\"tide-1\"");
        reply.pieceSize = 32 * 1024;
        reply.pauseMs = 40;
        reply.required = {{"Cookie", kCookie}};
        server.serve("/far.bin", reply);

        const QByteArray settings = QStringLiteral("[General]\nCheck for update automatically=0\n[Download]\n"
                                                   "Default location=%1\nKeep the job list between runs=1\n"
                                                   "[Remote]\nAddress=%2\nUse by default=1\n")
                                        .arg(folder.filePath(QStringLiteral("dl")) + QDir::separator(),
                                             aria2.rpcUrl().toString())
                                        .toUtf8();
        QVERIFY(folder.lay(settings, QStringLiteral(TW_PROGRAM_DIR "Core.dll")));
        QFile token(folder.program() + QStringLiteral("remote-token"));
        QVERIFY(token.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        token.write(kSecret + '\n');
        token.close();

        // The first run hands the job over and is ended while the engine downloads.
        const QString driver = folder.program() + QStringLiteral("tw_program_with_job");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/tw_program_with_job"), driver));
        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(driver, {server.url(QStringLiteral("/far.bin")).toString(), QStringLiteral("far.bin")});
        QVERIFY(first.waitForStarted(10000));
        QJsonArray active;
        QVERIFY2(QTest::qWaitFor([&] {
            const auto found = aria2.call(QStringLiteral("aria2.tellActive"),
                                          {QJsonValue(QJsonArray{QStringLiteral("gid"), QStringLiteral("completedLength")})});
            active = found ? found->toArray() : QJsonArray();
            return active.size() == 1 && active[0].toObject().value(QStringLiteral("completedLength")).toString().toLongLong() > 0;
        }, 30000), first.readAll().constData());
        const QString gid = active[0].toObject().value(QStringLiteral("gid")).toString();
        QCOMPARE(commandLinesWith(kSecret), QStringList());
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        const QByteArray output = first.readAll();
        QVERIFY2(!output.contains(kSecret), output.constData());
        // The program's end left the download running on the engine.
        QVERIFY(QStringList({QStringLiteral("active"), QStringLiteral("complete")}).contains(aria2.state(gid)));
        QVERIFY(!readAll(folder.program() + QStringLiteral("setting.ini")).contains(kSecret));
        QVERIFY(!readAll(state + QStringLiteral("/tidewatch/jobs.json")).contains(kSecret));

        // The next start: the row is back, stopped, with the engine's id; Start follows it.
        auto second = std::make_unique<AppStart>(folder.program());
        QCOMPARE(second->run(), StartOutcome::MainShown);
        second->mainWindow()->tmrStart().stop();
        JobListModel& jobs = second->queue()->jobs();
        QCOMPARE(jobs.count(), 1);
        const QString key = jobs.keyAt(0);
        QCOMPARE(jobs.status(key).kind(), JobStatus::Kind::Cancelled);
        QCOMPARE(jobs.entry(key)->params<RemoteParams>()->gid(), gid);
        QVERIFY(second->queue()->Start(key));
        QVERIFY2(QTest::qWaitFor([&] { return jobs.status(key).kind() == JobStatus::Kind::Finished; }, 60000),
                 qPrintable(jobs.cell(key, JobColumn::Status) + u' ' + jobs.status(key).reason()));
        QCOMPARE(readAll(aria2.folder() + QStringLiteral("far.bin")), body);
        QCOMPARE(jobs.cell(key, JobColumn::Size), MegabytesText(body.size()));
        // One download on the engine all along: the same one, not handed over again.
        const auto stopped = aria2.call(QStringLiteral("aria2.tellStopped"), {0, 10, QJsonArray{QStringLiteral("gid")}});
        QVERIFY(stopped);
        QCOMPARE(stopped->toArray().size(), 1);
        QCOMPARE(stopped->toArray()[0].toObject().value(QStringLiteral("gid")).toString(), gid);
        second.reset();
        qunsetenv("XDG_STATE_HOME");
    }
};

QTEST_MAIN(RemoteEngineProgramTest)
#include "RemoteEngineProgramTest.moc"
