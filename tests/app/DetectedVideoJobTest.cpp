// From a packet text on the message channel to a finished job, through the real
// program start, detection rules, size probe, new-download dialog and job list.
#include "app/AppStart.h"
#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"
#include "app/frmMain.h"
#include "convert/frmConvertnew.h"
#include "download/frmDownload.h"
#include "monitor/MessageChannel.h"
#include "monitor/MessageFrame.h"
#include "monitor/PacketText.h"
#include "platform/ProgramFolder.h"
#include "widgets/PictureButton.h"
#include "support/LocalHttpServer.h"
#include "support/ProgramSandbox.h"
#include "support/VisibleWindows.h"
#include "widgets/TextEX.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QList<frmDownload*> visibleDialogs()
{
    return visibleWindows<frmDownload>();
}

frmConvertnew* visibleConvertDialog()
{
    const QList<frmConvertnew*> found = visibleWindows<frmConvertnew>();
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class DetectedVideoJobTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramSandbox> folder_;

    QString program() const { return folder_->program(); }
    QString downloads() const { return folder_->filePath(QStringLiteral("dl")) + QDir::separator(); }

    void lay()
    {
        const QByteArray settings = QStringLiteral("[General]\nCheck for update automatically=0\n[Monitor]\n"
                                                   "Enable Advertising Filter=1\nFileSize=8\n[Download]\n"
                                                   "Default location=%1\nDownload immediately=1\n")
                                        .arg(downloads())
                                        .toUtf8();
        QVERIFY(folder_->lay(settings, QStringLiteral(TW_PROGRAM_DIR "Core.dll")));
    }

    // A browser's request for the address, as the capture side hands it over.
    static QByteArray packetFor(const LocalHttpServer& server, const QByteArray& path)
    {
        const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port())
                                 + "\r\nUser-Agent: test\r\n\r\n";
        const std::string text = PacketText::Make(server.port(), "127.0.0.1", 1234, request.toStdString());
        return QByteArray::fromStdString(MessageFrame::Encode(MessageFrame::PacketText, text));
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramSandbox>();
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
    }

    void aDetectedVideoOpensOneDialogAndEndsAsAFinishedJob()
    {
        lay();
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray path = "/media/quillfen/clip.flv";
        const QByteArray body = LocalHttpServer::patternBody(1000000);
        server.serve(path, CannedReply::slow(body, 32 * 1024, 40));

        AppStart start(program());
        QCOMPARE(start.run(), StartOutcome::MainShown);
        frmMain* main = start.mainWindow();
        QVERIFY(main);
        // No live capture here: the test is the only source of packet texts.
        main->tmrStart().stop();

        QLocalSocket hook;
        hook.connectToServer(QString::fromStdString(MessageChannel::Path()));
        QVERIFY(hook.waitForConnected(5000));
        const QByteArray frame = packetFor(server, path);
        hook.write(frame);
        hook.flush();

        QTRY_COMPARE_WITH_TIMEOUT(visibleDialogs().size(), 1, 10000);
        // The same address again within 8 s opens no second dialog.
        hook.write(frame);
        hook.flush();
        QTest::qWait(1500);
        const QList<frmDownload*> dialogs = visibleDialogs();
        QCOMPARE(dialogs.size(), 1);
        frmDownload* dialog = dialogs.first();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Creat New Download"));
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:0.95MB"));
        QCOMPARE(dialog->txtSaveName->text(), QStringLiteral("0_clip"));
        saveShot(dialog, QStringLiteral("e2e-new-download.png"));

        QTest::keyClick(dialog, Qt::Key_Return);
        JobListModel& jobs = main->jobs();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 1, 5000);
        const QString key = jobs.keyAt(0);
        QTRY_VERIFY_WITH_TIMEOUT(jobs.cell(key, JobColumn::Status).startsWith(QStringLiteral("Downloading (")), 10000);
        // The started job can be stopped at once.
        QVERIFY(main->button(QStringLiteral("SpeedBtnStop"))->isEnabled());
        QVERIFY(!main->button(QStringLiteral("SpeedBtnStart"))->isEnabled());
        main->btnDownload_Click();
        saveShot(main, QStringLiteral("e2e-job-list-downloading.png"));

        QTRY_COMPARE_WITH_TIMEOUT(jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 20000);
        QCOMPARE(jobs.cell(key, JobColumn::Name), QStringLiteral("0_clip.flv"));
        QCOMPARE(jobs.cell(key, JobColumn::Size), QStringLiteral("0.95MB"));
        QFile saved(downloads() + QStringLiteral("0_clip.flv"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == body);
        QCOMPARE(main->ProcessCount(), 0);
        saveShot(main, QStringLiteral("e2e-job-list-finished.png"));

        // "Convert Selected Item" offers the finished file to a new conversion dialog.
        main->selectLastRow();
        main->menuItem(QStringLiteral("mnuConvert"))->trigger();
        frmConvertnew* convert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((convert = visibleConvertDialog()) != nullptr, 5000);
        QCOMPARE(convert->windowTitle(), QStringLiteral("Creat New Convert"));
        QCOMPARE(convert->txtInputFile->text(), downloads() + QStringLiteral("0_clip.flv"));
        convert->close();
        main->endProcess = [] {};
    }

    void endingTheProgramWhileAJobRunsLeavesNothingBehind()
    {
        lay();
        LocalHttpServer server;
        QVERIFY(server.isListening());
        server.serve("/quillfen/long.flv", CannedReply::slow(LocalHttpServer::patternBody(4000000), 16 * 1024, 50));
        {
            AppStart start(program());
            QCOMPARE(start.run(), StartOutcome::MainShown);
            frmMain* main = start.mainWindow();
            main->tmrStart().stop();
            main->PopDownloadWindow(server.url(QStringLiteral("/quillfen/long.flv")).toString(), QString());
            QTRY_COMPARE_WITH_TIMEOUT(visibleDialogs().size(), 1, 10000);
            QTest::keyClick(visibleDialogs().first(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(main->jobs().count() == 1
                                         && main->jobs().cell(main->jobs().keyAt(0), JobColumn::Status).contains(u'%'),
                                     10000);
            main->endProcess = [] {};
        }
        // Late reports of the abandoned transfer find nobody to write to.
        QTest::qWait(300);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<frmDownload*>(w));
    }
};

QTEST_MAIN(DetectedVideoJobTest)
#include "DetectedVideoJobTest.moc"
