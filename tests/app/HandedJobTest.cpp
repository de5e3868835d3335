// `tidewatch URL --referer R --cookie-file F` through the real program: handed to the
// program running here by a second start of the real executable, or offered by the start
// that finds none running. Either way one dialog, and the server sees the page's referrer
// and only the cookie of its own address.
#include "app/AppStart.h"
#include "app/HandedJobs.h"
#include "app/JobDialogs.h"
#include "app/frmMain.h"
#include "download/frmDownload.h"
#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "support/ProgramSandbox.h"
#include "support/VisibleWindows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kReferer = "https://page.example/watch?v=7";
const QByteArray kPath = "/media/clip.mp4";

} // namespace

class HandedJobTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramSandbox> folder_;

    QString downloads() const { return folder_->filePath(QStringLiteral("dl")) + QDir::separator(); }

    // The program folder with the real executable, and the cookie file a downloader wrote:
    // the server's cookie, one of another path of it, a secure one and another site's.
    QString lay()
    {
        const QByteArray settings = QStringLiteral("[General]\nCheck for update automatically=0\n[Download]\n"
                                                   "Default location=%1\nDownload immediately=1\n")
                                        .arg(downloads())
                                        .toUtf8();
        if (!folder_->lay(settings, QStringLiteral(TW_PROGRAM_DIR "Core.dll"))
            || !QFile::copy(QStringLiteral(TW_PROGRAM_DIR "tidewatch"), folder_->program() + QStringLiteral("tidewatch")))
            return {};
        const QString path = folder_->filePath(QStringLiteral("cookies.txt"));
        QFile cookies(path);
        const QByteArray text = "# Netscape HTTP Cookie File\n"
                                "#HttpOnly_127.0.0.1\tFALSE\t/media\tFALSE\t0\tsid\tA1\n"
                                "127.0.0.1\tFALSE\t/account\tFALSE\t0\tacct\tB2\n"
                                "127.0.0.1\tFALSE\t/\tTRUE\t0\tsecure\tC3\n"
                                ".other.example\tTRUE\t/\tFALSE\t0\tforeign\tD4\n";
        if (!cookies.open(QIODevice::WriteOnly) || cookies.write(text) != text.size())
            return {};
        return path;
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramSandbox>();
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
    }

    void oneDialogAndTheServerSeesReferrerAndOwnCookie_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("handed to the running program") << true;
        QTest::newRow("offered by the start that finds none") << false;
    }

    void oneDialogAndTheServerSeesReferrerAndOwnCookie()
    {
        QFETCH(bool, running);
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = LocalHttpServer::patternBody(300000);
        CannedReply reply = CannedReply::sized(body);
        reply.required = {{"Referer", kReferer}, {"Cookie", "sid=A1"}};
        server.serve(kPath, reply);
        const QString cookieFile = lay();
        QVERIFY(!cookieFile.isEmpty());
        const QString url = server.url(QString::fromLatin1(kPath)).toString();
        const QStringList arguments{url, QStringLiteral("--referer"), QString::fromLatin1(kReferer),
                                    QStringLiteral("--cookie-file"), cookieFile};

        AppStart start(folder_->program());
        if (!running) {
            const HandedJobs::Reading command =
                HandedJobs::fromArguments(QStringList{QStringLiteral("tidewatch")} + arguments,
                                          QDateTime::currentSecsSinceEpoch());
            QCOMPARE(command.problem, QString());
            start.setHandedJobs(command.jobs);
        }
        QCOMPARE(start.run(), StartOutcome::MainShown);
        frmMain* main = start.mainWindow();
        QVERIFY(main);
        main->tmrStart().stop();
        QSignalSpy opened(&start.dialogs()->downloads(), &DownloadOpener::dialogOpened);

        if (running) {
            QProcess second;
            second.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            second.start(folder_->program() + QStringLiteral("tidewatch"), arguments);
            QVERIFY(second.waitForStarted(5000));
            // The loop runs while it waits: the instance socket is answered here.
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(second.readAllStandardError(), QByteArray());
        }

        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows<frmDownload>().size(), 1, 10000);
        frmDownload* dialog = visibleWindows<frmDownload>().first();
        QCOMPARE(dialog->lblURL->text(), url);
        QTest::keyClick(dialog, Qt::Key_Return);

        JobListModel& jobs = main->jobs();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 1, 5000);
        const QString key = jobs.keyAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 20000);
        QFile saved(downloads() + jobs.cell(key, JobColumn::Name));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == body);
        QCOMPARE(opened.count(), 1);

        const QList<LocalHttpServer::Request> requests = server.requests();
        QVERIFY(!requests.isEmpty());
        for (const LocalHttpServer::Request& request : requests) {
            QCOMPARE(request.header("Referer"), kReferer);
            QCOMPARE(request.header("Cookie"), QByteArray("sid=A1"));
        }
        main->endProcess = [] {};
    }
};

QTEST_MAIN(HandedJobTest)
#include "HandedJobTest.moc"
