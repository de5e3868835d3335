// A download of the real program ended by SIGTERM half way, and the next start: with "Keep
// the job list between runs" the row comes back stopped and Start continues its partial file;
// without it, the same address offered again continues the partial file under its name.
#include "app/AppStart.h"
#include "app/frmMain.h"
#include "jobs/JobListModel.h"
#include "platform/FileNames.h"
#include "support/LocalHttpServer.h"
#include "download/frmDownload.h"
#include "support/ProgramSandbox.h"
#include "support/VisibleWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QByteArray kCookie = "tide=kept";

} // namespace

class KeptJobListTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramSandbox> folder_;

    QString downloads() const { return folder_->filePath(QStringLiteral("dl")) + QDir::separator(); }
    QString state() const { return folder_->filePath(QStringLiteral("state")); }
    QString listFile() const { return state() + QStringLiteral("/tidewatch/jobs.json"); }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The program started here, in this process, with the option on.
    std::unique_ptr<AppStart> startHere(QString* message = nullptr)
    {
        auto start = std::make_unique<AppStart>(folder_->program());
        start->wireMainWindow = [message](frmMain& main) {
            main.showMessage = [message](const QString&, const QString& text) {
                if (message)
                    *message = text;
            };
        };
        if (start->run() != StartOutcome::MainShown)
            return nullptr;
        start->mainWindow()->tmrStart().stop();
        return start;
    }

    bool lay(bool keepList, int connections)
    {
        const QByteArray settings = QStringLiteral("[General]\nCheck for update automatically=0\n[Download]\n"
                                                   "Default location=%1\nDownload immediately=1\n"
                                                   "Keep the job list between runs=%2\n"
                                                   "Connections per download=%3\n")
                                        .arg(downloads())
                                        .arg(keepList ? 1 : 0)
                                        .arg(connections)
                                        .toUtf8();
        return folder_->lay(settings, QStringLiteral(TW_PROGRAM_DIR "Core.dll"));
    }

    // The real program downloads `url` into tide.bin and is ended by SIGTERM half way; the
    // bytes its partial file keeps, 0 when that did not go as planned.
    qint64 firstRunEndedHalfWay(const QUrl& url, qint64 size)
    {
        const QString driver = folder_->program() + QStringLiteral("tw_program_with_job");
        if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/tw_program_with_job"), driver))
            return 0;
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(driver, {url.toString(), downloads(), QStringLiteral("tide.bin")});
        if (!first.waitForStarted(10000)
            || !QTest::qWaitFor([&] { return QFileInfo(partial()).size() >= 512 * 1024; }, 60000))
            return 0;
        first.terminate();
        if (!first.waitForFinished(20000) || first.exitStatus() != QProcess::NormalExit || first.exitCode() != 0)
            return 0;
        const qint64 kept = QFileInfo(partial()).size();
        return kept < size ? kept : 0;
    }

    // The second run's ranges continue the first run's file: one connection asks from the
    // partial file's end; several ask for what is missing, never the same byte twice and
    // never the whole file again.
    static void checkContinued(const QList<LocalHttpServer::Request>& ranged, qsizetype firstRun, int connections,
                               qint64 kept, qint64 size)
    {
        QVERIFY(ranged.size() > firstRun);
        if (connections == 1) {
            QCOMPARE(ranged.last().header("Range"), "bytes=" + QByteArray::number(kept) + '-');
            return;
        }
        QList<QPair<qint64, qint64>> spans; // [from, to)
        for (qsizetype i = firstRun; i < ranged.size(); ++i) {
            const QByteArray range = ranged[i].header("Range");
            QVERIFY2(range.startsWith("bytes="), range.constData());
            const QList<QByteArray> ends = range.mid(6).split('-');
            QCOMPARE(ends.size(), 2);
            const qint64 from = ends[0].toLongLong();
            const qint64 to = ends[1].isEmpty() ? size : ends[1].toLongLong() + 1;
            QVERIFY2(from < to && to <= size, range.constData());
            spans.append({from, to});
        }
        std::sort(spans.begin(), spans.end());
        qint64 asked = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            if (i > 0)
                QVERIFY2(spans[i].first >= spans[i - 1].second, "a byte asked for twice");
            asked += spans[i].second - spans[i].first;
        }
        QVERIFY2(asked < size, "the file was fetched again from its start");
    }

    // A file answered with ranges, slowly enough to end a program half way through it.
    static CannedReply trickled(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& required)
    {
        CannedReply reply = CannedReply::ranged(body, "\"tide-1\"");
        reply.pieceSize = 16 * 1024;
        reply.pauseMs = 20;
        reply.required = required;
        return reply;
    }

    QString partial() const { return downloads() + QStringLiteral("tide.bin.part"); }

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramSandbox>();
        QVERIFY(folder_->isValid());
        qputenv("XDG_STATE_HOME", state().toUtf8());
    }

    void cleanup()
    {
        folder_.reset();
        qunsetenv("XDG_STATE_HOME");
    }

    void aDownloadEndedBySigtermComesBackStoppedAndContinuesWithARange_data()
    {
        QTest::addColumn<int>("connections");
        QTest::newRow("one connection") << 1;
        QTest::newRow("eight connections") << 8;
    }

    void aDownloadEndedBySigtermComesBackStoppedAndContinuesWithARange()
    {
        QFETCH(int, connections);
        QVERIFY(lay(true, connections));
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = LocalHttpServer::patternBody(4 * 1024 * 1024);
        server.serve("/tide.bin", trickled(body, {{"Cookie", kCookie}}));

        const qint64 kept = firstRunEndedHalfWay(server.url(QStringLiteral("/tide.bin")), body.size());
        QVERIFY(kept > 0);
        // The cookie is kept only in the list, which only its owner may read.
        QVERIFY(readAll(listFile()).contains(kCookie));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(listFile()) & others, QFileDevice::Permissions());
        QVERIFY(!readAll(folder_->program() + QStringLiteral("setting.ini")).contains(kCookie));

        // The second run: the row is back, stopped, with what is on disk.
        std::unique_ptr<AppStart> second = startHere();
        QVERIFY(second);
        frmMain* main = second->mainWindow();
        JobListModel& jobs = main->jobs();
        QCOMPARE(jobs.count(), 1);
        const QString key = jobs.keyAt(0);
        QCOMPARE(jobs.status(key).kind(), JobStatus::Kind::Cancelled);
        QCOMPARE(jobs.cell(key, JobColumn::Name), QStringLiteral("tide.bin"));
        // One connection's partial file is what is done; several write anywhere in it.
        if (connections == 1)
            QCOMPARE(jobs.cell(key, JobColumn::Completed), MegabytesText(kept));
        QCOMPARE(jobs.cell(key, JobColumn::Speed), QStringLiteral(" - "));
        saveShot(main, QStringLiteral("restored-list.png"));

        // Start continues the partial file, the file whole.
        const qsizetype firstRun = server.requestsWith("Range").size();
        main->listviewDownload()->setCurrentIndex(jobs.index(0, 0));
        main->listviewDownload_ItemClick();
        main->SpeedBtnStart_Click();
        QVERIFY(QTest::qWaitFor([&] { return jobs.status(key).kind() == JobStatus::Kind::Finished; }, 60000));
        QCOMPARE(readAll(downloads() + QStringLiteral("tide.bin")), body);
        const QList<LocalHttpServer::Request> ranged = server.requestsWith("Range");
        checkContinued(ranged, firstRun, connections, kept, body.size());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ranged.last().header("Cookie"), kCookie);
        QVERIFY(!QFileInfo::exists(partial()));
        QVERIFY(!QFileInfo::exists(partial() + QStringLiteral(".resume")));
    }

    void withoutTheListTheSameAddressOfferedAgainContinuesThePartialFileUnderItsName_data()
    {
        aDownloadEndedBySigtermComesBackStoppedAndContinuesWithARange_data();
    }

    void withoutTheListTheSameAddressOfferedAgainContinuesThePartialFileUnderItsName()
    {
        QFETCH(int, connections);
        QVERIFY(lay(false, connections));
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = LocalHttpServer::patternBody(4 * 1024 * 1024);
        server.serve("/tide.bin", trickled(body, {}));
        const qint64 kept = firstRunEndedHalfWay(server.url(QStringLiteral("/tide.bin")), body.size());
        QVERIFY(kept > 0);
        QVERIFY(!QFileInfo::exists(listFile()));

        std::unique_ptr<AppStart> second = startHere();
        QVERIFY(second);
        frmMain* main = second->mainWindow();
        QCOMPARE(main->jobs().count(), 0);
        const qsizetype firstRun = server.requestsWith("Range").size();
        main->PopDownloadWindow(server.url(QStringLiteral("/tide.bin")).toString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows<frmDownload>().size(), 1, 10000);
        frmDownload* dialog = visibleWindows<frmDownload>().first();
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("tide.bin"));
        QTest::keyClick(dialog, Qt::Key_Return);
        JobListModel& jobs = main->jobs();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 1, 5000);
        const QString key = jobs.keyAt(0);
        QCOMPARE(jobs.cell(key, JobColumn::Name), QStringLiteral("tide.bin"));
        QVERIFY(QTest::qWaitFor([&] { return jobs.status(key).kind() == JobStatus::Kind::Finished; }, 60000));
        QCOMPARE(readAll(downloads() + QStringLiteral("tide.bin")), body);
        checkContinued(server.requestsWith("Range"), firstRun, connections, kept, body.size());
    }

    void aDamagedListIsSetAsideWithAMessageAndTheListStartsEmpty()
    {
        QVERIFY(lay(true, 1));
        QVERIFY(QDir().mkpath(QFileInfo(listFile()).path()));
        QFile damaged(listFile());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"version\": 1, \"jobs\": [{\"key\": \"Key103512 AM\", \"kind\": \"Downl");
        damaged.close();

        QString message;
        std::unique_ptr<AppStart> start = startHere(&message);
        QVERIFY(start);
        QCOMPARE(start->mainWindow()->jobs().count(), 0);
        QVERIFY2(message.contains(QStringLiteral("moved aside")), qPrintable(message));
        const QStringList aside = QDir(QFileInfo(listFile()).path()).entryList({QStringLiteral("jobs.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(message.contains(aside.first()));
    }
};

QTEST_MAIN(KeptJobListTest)
#include "KeptJobListTest.moc"
