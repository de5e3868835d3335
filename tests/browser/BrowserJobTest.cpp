// From a page a real browser plays to a finished job, through the extension, the real
// host, the program's real start, its rules, the new-download dialog and the job list.
// The site is served over HTTPS and refuses the video without the page's cookie and
// referrer, so the file only arrives when the record's headers travel with the job.
#include "BrowserSession.h"
#include "BrowserTestBed.h"
#include "TideSite.h"

#include "app/AppStart.h"
#include "app/frmMain.h"
#include "download/frmDownload.h"
#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"
#include "monitor/SizeFilter.h"
#include "platform/ProgramFolder.h"
#include "support/ProgramSandbox.h"
#include "support/QuietProgram.h"
#include "support/VisibleWindows.h"
#include "widgets/TextEX.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

QList<frmDownload*> visibleDialogs()
{
    return visibleWindows<frmDownload>();
}

} // namespace

class BrowserJobTest : public QObject {
    Q_OBJECT

private:
    BrowserTestBed bed_;

    QString downloads() const { return bed_.folder->filePath(QStringLiteral("dl")) + QDir::separator(); }
    QString runtime() const { return bed_.folder->filePath(QStringLiteral("run")); }

    // Capture off: the browser is the only source.
    frmMain* startProgram()
    {
        bed_.start = startQuietProgram(*bed_.folder, downloads(), 8);
        return bed_.start ? bed_.start->mainWindow() : nullptr;
    }

    // Enter in the one dialog; the job ends "Finished! " with the site's video, byte for byte.
    void acceptAndCompare(frmMain* main, frmDownload* dialog)
    {
        const QString name = dialog->proposedFileName();
        QTest::keyClick(dialog, Qt::Key_Return);
        JobListModel& jobs = main->jobs();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 1, 5000);
        const QString key = jobs.keyAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 30000);
        QFile saved(downloads() + name);
        QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.fileName()));
        QVERIFY(saved.readAll() == bed_.site->video());
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
    }

    void init()
    {
        const QString problem = bed_.setUp();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void cleanup() { bed_.tearDown(); }

    void aPlayedVideoOpensOneDialogAndDownloads_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("chromium") << int(BrowserSession::Chromium);
        QTest::newRow("firefox-esr") << int(BrowserSession::Firefox);
    }

    void aPlayedVideoOpensOneDialogAndDownloads()
    {
        QFETCH(int, kind);
        frmMain* main = startProgram();
        QVERIFY(main);
        BrowserSession browser(BrowserSession::Kind(kind), runtime(), bed_.site->caFile());
        if (!browser.start(bed_.site->pageUrl()))
            QSKIP(qPrintable(QStringLiteral("the browser cannot start: ") + browser.problem()));

        QTRY_COMPARE_WITH_TIMEOUT(visibleDialogs().size(), 1, 30000);
        // The media element may ask again: still one dialog.
        QTest::qWait(1500);
        const QList<frmDownload*> dialogs = visibleDialogs();
        QCOMPARE(dialogs.size(), 1);
        frmDownload* dialog = dialogs.first();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Creat New Download"));
        QCOMPARE(dialog->url(), bed_.site->videoUrl());
        QCOMPARE(dialog->lblFileSize->text(),
                 QString::fromStdString(SizeFilter::FileSizeText(qint64(bed_.site->video().size()) * SizeFilter::Scale)));
        // The address names no file: the page title and the content type do.
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("Evening Tide.webm"));
        saveShot(dialog, QStringLiteral("browser-new-download-%1.png").arg(BrowserSession::name(BrowserSession::Kind(kind))));
        acceptAndCompare(main, dialog);
    }

    void theLinkPickedInTheMenuOpensOneDialogAndDownloads()
    {
        frmMain* main = startProgram();
        QVERIFY(main);
        const QByteArray json = bed_.site->menuRecord();
        QVERIFY(!json.isEmpty());
        QProcess host;
        host.start(TW_PROGRAM_DIR "tidewatch-browser-host", {"chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb/"});
        QVERIFY(host.waitForStarted(5000));
        const quint32 length = quint32(json.size());
        host.write(QByteArray(reinterpret_cast<const char*>(&length), 4) + json);
        QTRY_COMPARE_WITH_TIMEOUT(visibleDialogs().size(), 1, 15000);
        // The same record again: the duplicate test holds for the user's items too.
        host.write(QByteArray(reinterpret_cast<const char*>(&length), 4) + json);
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(10000));
        QTest::qWait(1000);
        QCOMPARE(visibleDialogs().size(), 1);
        frmDownload* dialog = visibleDialogs().first();
        // The size was probed with the record's headers: without them the site says 403.
        QCOMPARE(dialog->lblFileSize->text(),
                 QString::fromStdString(SizeFilter::FileSizeText(qint64(bed_.site->video().size()) * SizeFilter::Scale)));
        acceptAndCompare(main, dialog);
    }
};

QTEST_MAIN(BrowserJobTest)
#include "BrowserJobTest.moc"
