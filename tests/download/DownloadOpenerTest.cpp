#include "download/DownloadOpener.h"

#include "MainWindowSide.h"
#include "jobs/JobStatus.h"
#include "download/DownloaderIII.h"
#include "download/frmDownload.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "widgets/TextEX.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class DownloadOpenerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<MainWindowSide> main;
    std::unique_ptr<LocalHttpServer> server;
    std::unique_ptr<DownloadOpener> opener;

    QString address(const char* path) const { return server->url(QString::fromLatin1(path)).toString(); }

    // Runs the loop long enough for a probe of the local server to report.
    static void letProbesAnswer() { QTest::qWait(300); }

private slots:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        ProgramFolder::setPath(tmp->path());
        main = std::make_unique<MainWindowSide>(tmp->path());
        server = std::make_unique<LocalHttpServer>();
        QVERIFY(server->isListening());
        opener = std::make_unique<DownloadOpener>(main->host);
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmDownload*>(w))
                delete w;
        }
        opener.reset();
        server.reset();
        main.reset();
        tmp.reset();
    }

    void largeItemOpensOneDialogAndRunsWhenAccepted()
    {
        const QByteArray body = LocalHttpServer::patternBody(1000000);
        server->serve("/quillfen/clip.flv", CannedReply::sized(body));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        const QString url = address("/quillfen/clip.flv");

        opener->PopDownloadWindow(url, QString());
        QTRY_COMPARE(opened.size(), 1);
        QPointer<frmDownload> dialog = opened.at(0).at(0).value<frmDownload*>();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->url(), url);
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:0.95MB"));
        QCOMPARE(dialog->txtSaveName->text(), QStringLiteral("0_clip"));
        QVERIFY(opener->offer().IsOffered(url));

        // While its dialog is open the address is not probed again.
        opener->PopDownloadWindow(url, QString());
        letProbesAnswer();
        QCOMPARE(opened.size(), 1);

        dialog->Check_downloadnow->setChecked(true);
        dialog->CmdStartDownload->click();
        QCOMPARE(main->downloadImmediately, true);
        QVERIFY(!opener->offer().IsOffered(url));
        const QString key = main->jobs.keyAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(main->jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 20000);
        QFile file(main->downloadPath + main->jobs.cell(key, JobColumn::Name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
    }

    void sizeFilterDropsSmallAndRepeatedItems()
    {
        server->serve("/small.flv", CannedReply::sized(LocalHttpServer::patternBody(400000)));
        server->serve("/a.flv", CannedReply::sized(LocalHttpServer::patternBody(600000)));
        server->serve("/b.flv", CannedReply::sized(LocalHttpServer::patternBody(600000)));
        server->serve("/song.mp3", CannedReply::sized(LocalHttpServer::patternBody(60000)));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);

        // Below the 8 seconds of video the ad filter asks for (477864 bytes).
        opener->PopDownloadWindow(address("/small.flv"), QString());
        letProbesAnswer();
        QCOMPARE(opened.size(), 0);

        opener->PopDownloadWindow(address("/a.flv"), QString());
        QTRY_COMPARE(opened.size(), 1);
        // The same size again at once is taken for the same item.
        opener->PopDownloadWindow(address("/b.flv"), QString());
        letProbesAnswer();
        QCOMPARE(opened.size(), 1);

        // Music needs only 8 seconds at the audio rate (57344 bytes).
        opener->PopDownloadWindow(address("/song.mp3"), QString());
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).at(0).value<frmDownload*>()->lblFileSize->text(), QStringLiteral("File Size:0.06MB"));

        // Pages and pictures are never probed.
        opener->PopDownloadWindow(address("/player.swf"), QString());
        QCOMPARE(server->requests().size(), 4);
    }

    void probesTakeTurnsAndCancelForgetsTheOffer()
    {
        for (int i = 0; i < 6; ++i)
            opener->PopDownloadWindow(address("/missing.flv") + QString::number(i), QString());
        QCOMPARE(opener->probe(0)->Url(), address("/missing.flv5"));
        QCOMPARE(opener->probe(4)->Url(), address("/missing.flv4"));

        server->serve("/c.flv", CannedReply::sized(LocalHttpServer::patternBody(700000)));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->PopDownloadWindow(address("/c.flv"), QString());
        QTRY_COMPARE(opened.size(), 1);
        auto* dialog = opened.at(0).at(0).value<frmDownload*>();
        dialog->CmdCancelDownload->click();
        QCOMPARE(opener->offer().Count(), 0);
        QCOMPARE(main->jobs.count(), 0);
    }

    void dialogOutlivesTheOpener()
    {
        server->serve("/e.flv", CannedReply::sized(LocalHttpServer::patternBody(700000)));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->PopDownloadWindow(address("/e.flv"), QString());
        QTRY_COMPARE(opened.size(), 1);
        QPointer<frmDownload> dialog = opened.at(0).at(0).value<frmDownload*>();
        opener.reset();
        dialog->CmdCancelDownload->click();
        QTRY_VERIFY(dialog.isNull());
    }

};

QTEST_MAIN(DownloadOpenerTest)
#include "DownloadOpenerTest.moc"
