// The toolbar popup in a real Chromium: a page plays two videos and fetches an HLS stream;
// the popup page for that tab lists three items with their kinds and sizes and none of the
// stream's pieces, one click opens one new-download dialog in the real program (whose site
// words do not name the page: the user's choice counts), and the list empties when the tab
// moves on to another page.
#include "BrowserSession.h"
#include "DevToolsPage.h"
#include "TideSite.h"

#include "app/AppStart.h"
#include "download/frmDownload.h"
#include "platform/ProgramFolder.h"
#include "support/ProgramSandbox.h"
#include "support/QuietProgram.h"
#include "support/VisibleWindows.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What the popup shows, one entry per row.
const QString RowsScript = QStringLiteral(
    "[...document.querySelectorAll('#items button')].map((b) => ({ url: b.dataset.url, kind: b.dataset.kind,"
    " size: b.dataset.size ? Number(b.dataset.size) : null, name: b.querySelector('.name').textContent,"
    " detail: b.querySelector('.detail').textContent }))");

} // namespace

class BrowserPopupTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramSandbox> folder_;
    std::unique_ptr<TideSite> site_;
    std::unique_ptr<AppStart> start_;
    QSslConfiguration ssl_ = QSslConfiguration::defaultConfiguration();

    QString runtime() const { return folder_->filePath(QStringLiteral("run")); }

    QJsonArray rows(DevToolsPage& popup) { return popup.evaluate(RowsScript).toArray(); }

    // The popup page, opened first: a page opened after it is in front, where media load.
    bool openPopup(BrowserSession& browser, DevToolsPage& popup)
    {
        return popup.connectTo(browser.openPage(BrowserSession::extensionPage(QStringLiteral("popup.html"))))
            && QTest::qWaitFor(
                   [&] { return popup.evaluate(QStringLiteral("typeof chrome?.tabs?.query === 'function'")).toBool(); },
                   10000);
    }

    // The popup shows the list of the tab that shows `pageUrl`.
    bool showTabOf(DevToolsPage& popup, const QString& pageUrl)
    {
        const QJsonValue tab = popup.evaluate(
            QStringLiteral("chrome.tabs.query({ url: '%1' }).then((tabs) => tabs[0].id)").arg(pageUrl));
        if (!tab.isDouble())
            return false;
        popup.evaluate(QStringLiteral("location.search = '?tab=%1'").arg(tab.toInt()));
        return QTest::qWaitFor(
            [&] {
                return popup.evaluate(QStringLiteral("location.search")).toString() != QString()
                    && popup.evaluate(QStringLiteral("document.body.dataset.state")).isString();
            },
            10000);
    }

    // Waits until the popup lists the shelf's three items and the stream's playlist was read
    // (its length shows), whatever pieces came in between.
    bool shelfListed(DevToolsPage& popup)
    {
        const auto settled = [&] {
            return rows(popup).size() == 3
                && popup.evaluate(QStringLiteral("document.body.textContent.includes('0:0%1')")
                                      .arg(TideSite::StreamSeconds))
                       .toBool();
        };
        if (QTest::qWaitFor(settled, 30000))
            return true;
        qWarning("the popup lists: %s", QJsonDocument(rows(popup)).toJson().constData());
        return false;
    }

    // The popup page shows the shelf's tab, which has played and fetched its media; empty
    // when so, otherwise what went wrong.
    QString showShelf(BrowserSession& browser, DevToolsPage& popup, DevToolsPage& shelf)
    {
        if (!openPopup(browser, popup))
            return popup.problem() + browser.problem() + browser.log();
        if (!shelf.connectTo(browser.openPage(site_->shelfUrl())))
            return browser.problem();
        if (!showTabOf(popup, site_->shelfUrl()))
            return popup.problem();
        return shelfListed(popup) ? QString() : browser.log();
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
    }

    void init()
    {
        folder_ = std::make_unique<ProgramSandbox>();
        site_ = std::make_unique<TideSite>();
        QVERIFY2(site_->start(true), qPrintable(site_->problem()));
        // The program trusts the local site's own authority, as a system store would.
        QSslConfiguration trusting = ssl_;
        trusting.addCaCertificates(QSslCertificate::fromPath(site_->caFile()));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    void cleanup()
    {
        if (start_ && start_->mainWindow())
            start_->mainWindow()->endProcess = [] {};
        start_.reset();
        site_.reset();
        folder_.reset();
        QSslConfiguration::setDefaultConfiguration(ssl_);
    }

    void theTabsMediaAreListedAndOneClickOffersOne()
    {
        // The program watches another site: what the page plays is not offered by itself.
        start_ = startQuietProgram(*folder_, folder_->filePath(QStringLiteral("dl/")), 8, QStringLiteral("quillfen"));
        QVERIFY(start_);
        BrowserSession browser(BrowserSession::Chromium, runtime(), site_->caFile());
        if (!browser.start(site_->quietUrl()))
            QSKIP(qPrintable(QStringLiteral("the browser cannot start: ") + browser.problem()));
        DevToolsPage popup;
        DevToolsPage shelf;
        const QString problem = showShelf(browser, popup, shelf);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QMap<QString, QJsonObject> byName;
        for (const QJsonValue& row : rows(popup))
            byName.insert(row[QStringLiteral("name")].toString(), row.toObject());
        QCOMPARE(byName.keys(), (QStringList{"Shelf", "shore.webm", "tide.webm"}));
        for (const QString& video : {QStringLiteral("tide.webm"), QStringLiteral("shore.webm")}) {
            QCOMPARE(byName[video][QStringLiteral("kind")].toString(), QStringLiteral("video"));
            QCOMPARE(byName[video][QStringLiteral("size")].toDouble(), double(site_->fileSize("/media/" + video)));
        }
        const QJsonObject stream = byName[QStringLiteral("Shelf")];
        QCOMPARE(stream[QStringLiteral("kind")].toString(), QStringLiteral("hls"));
        QVERIFY(stream[QStringLiteral("size")].isNull());
        QCOMPARE(stream[QStringLiteral("detail")].toString(), QStringLiteral("HLS · 0:04 · 120p"));
        const QString shots = qEnvironmentVariable("TW_SHOTS_DIR");
        if (!shots.isEmpty()) {
            QFile png(shots + QStringLiteral("/browser-popup-chromium.png"));
            QVERIFY(png.open(QIODevice::WriteOnly));
            png.write(popup.screenshot(QStringLiteral("#items")));
        }

        // One click, one dialog; the row cannot be chosen twice.
        const QString clickTide = QStringLiteral("document.querySelector('#items button[data-url$=\"tide.webm\"]').click()");
        popup.evaluate(clickTide);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows<frmDownload>().size(), 1, 15000);
        QCOMPARE(visibleWindows<frmDownload>().first()->windowTitle(), QStringLiteral("Creat New Download"));
        QCOMPARE(visibleWindows<frmDownload>().first()->url(), site_->https.url(QStringLiteral("/media/tide.webm")));
        QTRY_VERIFY_WITH_TIMEOUT(popup.evaluate(QStringLiteral("document.getElementById('outcome').textContent"))
                                     .toString() == QStringLiteral("Offered to Tidewatch."),
                                 5000);
        popup.evaluate(clickTide);
        QTest::qWait(1500);
        QCOMPARE(visibleWindows<frmDownload>().size(), 1);

        // The tab moves on: its list goes.
        shelf.evaluate(QStringLiteral("location.href = '%1'").arg(site_->quietUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(rows(popup).isEmpty(), 10000);
        QCOMPARE(popup.evaluate(QStringLiteral("document.body.dataset.count")).toString(), QStringLiteral("0"));
    }

    void aClickStartsTheProgramWhenItIsNotRunning()
    {
        // The host's folder holds a stand-in "tidewatch" that notes its start; the test then
        // starts the real program, as the stand-in's caller would see it appear.
        QTemporaryDir hostFolder;
        const QString host = hostFolder.filePath(QStringLiteral("tidewatch-browser-host"));
        QVERIFY(QFile::copy(QStringLiteral(TW_PROGRAM_DIR "tidewatch-browser-host"), host));
        QFile program(hostFolder.filePath(QStringLiteral("tidewatch")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho started >> started.txt\n");
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
        const QString started = hostFolder.filePath(QStringLiteral("started.txt"));

        BrowserSession browser(BrowserSession::Chromium, runtime(), site_->caFile());
        browser.setHost(host);
        if (!browser.start(site_->quietUrl()))
            QSKIP(qPrintable(QStringLiteral("the browser cannot start: ") + browser.problem()));
        DevToolsPage popup;
        DevToolsPage shelf;
        const QString problem = showShelf(browser, popup, shelf);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(popup.evaluate(QStringLiteral("document.body.dataset.state")).toString(), QStringLiteral("notRunning"));
        QCOMPARE(popup.evaluate(QStringLiteral("document.getElementById('state').textContent")).toString(),
                 QStringLiteral("Tidewatch is not running. Choosing an item starts it."));
        // What the page played started nothing: the host has answered every record before it
        // answers this question, which comes after them.
        QCOMPARE(popup.evaluate(QStringLiteral("chrome.runtime.sendMessage({ ask: 'state' }).then((r) => r.state)"))
                     .toString(),
                 QStringLiteral("notRunning"));
        QVERIFY(!QFile::exists(started));

        popup.evaluate(QStringLiteral("document.querySelector('#items button[data-url$=\"shore.webm\"]').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 5000);
        start_ = startQuietProgram(*folder_, folder_->filePath(QStringLiteral("dl/")), 8, QStringLiteral("quillfen"));
        QVERIFY(start_);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows<frmDownload>().size(), 1, 10000);
        QCOMPARE(visibleWindows<frmDownload>().first()->url(), site_->https.url(QStringLiteral("/media/shore.webm")));
        QTRY_COMPARE_WITH_TIMEOUT(popup.evaluate(QStringLiteral("document.getElementById('outcome').textContent")).toString(),
                                  QStringLiteral("Offered to Tidewatch."), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(popup.evaluate(QStringLiteral("document.body.dataset.state")).toString(),
                                  QStringLiteral("reachable"), 20000);
    }
};

QTEST_MAIN(BrowserPopupTest)
#include "BrowserPopupTest.moc"
