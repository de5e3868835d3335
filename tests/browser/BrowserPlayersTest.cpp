// Streams played in the real browsers by the web's own players (hls.js, dash.js), which
// fetch the master, its variant, audio and subtitle playlists and the segments at once, as
// sites do. Each stream opens exactly one new-download dialog; Enter saves the stream as it
// played: video and audio (and the subtitles where the stream has them) for its whole
// length, a file ffmpeg decodes without an error. One browser session per browser plays
// the cases in sequence; the program runs once for all.
#include "MediaFixtures.h"
#include "PlayerSite.h"
#include "SiteTrust.h"
#include "StreamFixtures.h"
#include "BrowserSession.h"

#include "app/AppStart.h"
#include "app/frmMain.h"
#include "download/frmDownload.h"
#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"
#include "platform/ProgramFolder.h"
#include "support/ProgramSandbox.h"
#include "support/QuietProgram.h"
#include "support/VisibleWindows.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

#include <memory>

class BrowserPlayersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramSandbox> folder_;
    std::unique_ptr<PlayerSite> site_;
    std::unique_ptr<SiteTrust> trust_;
    std::unique_ptr<AppStart> start_;
    std::unique_ptr<BrowserSession> browser_;
    QString problem_;

    QString downloads() const { return folder_->filePath(QStringLiteral("dl")) + QDir::separator(); }

    static QStringList dialogAddresses()
    {
        QStringList addresses;
        for (frmDownload* d : visibleWindows<frmDownload>())
            addresses << d->url();
        return addresses;
    }

    // The browser of the row, started on the site's waiting page when it is not the one running.
    bool browserFor(BrowserSession::Kind kind)
    {
        if (browser_ && browser_->kind() == kind)
            return true;
        browser_.reset();
        browser_ = std::make_unique<BrowserSession>(kind, folder_->filePath(QStringLiteral("run")), site_->caFile());
        if (browser_->start(site_->runUrl()))
            return true;
        problem_ = QStringLiteral("the browser cannot start: ") + browser_->problem();
        browser_.reset();
        return false;
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
        folder_ = std::make_unique<ProgramSandbox>();
        site_ = std::make_unique<PlayerSite>(QStringLiteral(TW_PLAYER_MODULES));
        QVERIFY2(site_->start(), qPrintable(site_->problem()));
        trust_ = std::make_unique<SiteTrust>(site_->caFile());
        // Capture off: the browser is the only source. Streams of the site's length pass the ad filter.
        start_ = startQuietProgram(*folder_, downloads(), 2);
        QVERIFY(start_ && start_->mainWindow());
    }

    void cleanupTestCase()
    {
        browser_.reset();
        endQuietProgram(start_);
        trust_.reset();
        site_.reset();
        folder_.reset();
    }

    void aPlayedStreamOpensOneDialogAndSavesWhatPlayed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        for (const BrowserSession::Kind kind : {BrowserSession::Chromium, BrowserSession::Firefox}) {
            for (qsizetype i = 0; i < PlayerSite::cases().size(); ++i) {
                const QString row = BrowserSession::name(kind) + QLatin1Char('/') + PlayerSite::cases()[i].name;
                QTest::newRow(qPrintable(row)) << int(kind) << int(i);
            }
        }
    }

    void aPlayedStreamOpensOneDialogAndSavesWhatPlayed()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        const PlayerSite::Case& c = PlayerSite::cases()[index];
        // What an earlier case left open is no part of this one.
        for (frmDownload* d : visibleWindows<frmDownload>())
            d->CmdCancelDownload->click();
        if (!browserFor(BrowserSession::Kind(kind)))
            QSKIP(qPrintable(problem_));
        frmMain* main = start_->mainWindow();
        JobListModel& jobs = main->jobs();
        const int jobsBefore = jobs.count();

        QVERIFY(site_->cue(c));
        const QString address = site_->streamUrl(c);
        frmDownload* dialog = nullptr;
        const bool offered = QTest::qWaitFor(
            [&] {
                for (frmDownload* d : visibleWindows<frmDownload>()) {
                    if (d->url() == address)
                        dialog = d;
                }
                return dialog != nullptr;
            },
            30000);
        QVERIFY2(offered, qPrintable(QStringLiteral("no dialog for %1; shown: %2\n%3")
                                         .arg(address, dialogAddresses().join(u' '), browser_->log())));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Creat New Download"));
        QVERIFY2(QTest::qWaitFor([&] { return site_->played(c); }, 30000), "the player never had the whole stream");

        const QString name = dialog->proposedFileName();
        QCOMPARE(name, QStringLiteral("Tide %1.mp4").arg(c.name));
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), jobsBefore + 1, 5000);
        const QString key = jobs.keyAt(jobsBefore);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 60000);
        const QString saved = downloads() + jobs.cell(key, JobColumn::Name);
        const QStringList streams = MediaFixtures::probeStreams(saved);
        QVERIFY2(streams.contains(QStringLiteral("video:h264:320x180")), qPrintable(streams.join(u' ')));
        QVERIFY2(streams.contains(QStringLiteral("audio:aac")), qPrintable(streams.join(u' ')));
        QCOMPARE(streams.contains(QStringLiteral("subtitle:mov_text")), c.subtitles);
        const double seconds = MediaFixtures::probeDuration(saved);
        QVERIFY2(qAbs(seconds - PlayerSite::Seconds) <= 0.5, qPrintable(QString::number(seconds)));
        QString problem;
        QVERIFY2(StreamFixtures::decodesCleanly(saved, &problem), qPrintable(problem));

        // While the stream was read, played and saved nothing else of it was offered.
        QVERIFY2(dialogAddresses().isEmpty(), qPrintable(QStringLiteral("offered besides: ") + dialogAddresses().join(u' ')));
        QCOMPARE(jobs.count(), jobsBefore + 1);
        // A stream whose row exists is never offered again: the next browser plays the same
        // addresses, so the row goes, as a user who wants it again would remove it.
        QVERIFY(jobs.removeRow(key));
    }
};

QTEST_MAIN(BrowserPlayersTest)
#include "BrowserPlayersTest.moc"
