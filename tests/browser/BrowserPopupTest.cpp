// The toolbar popup in real browsers (Chromium, Firefox): a page plays two videos and fetches an HLS stream;
// the popup page for that tab lists three items with their kinds and sizes and none of the
// stream's pieces, one click opens one new-download dialog in the real program (whose site
// words do not name the page: the user's choice counts), and the list empties when the tab
// moves on to another page.
#include "BidiPage.h"
#include "BrowserSession.h"
#include "DevToolsPage.h"
#include "BrowserTestBed.h"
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
    BrowserTestBed bed_;

    QString runtime() const { return bed_.folder->filePath(QStringLiteral("run")); }

    QJsonArray rows(ScriptedPage& popup) { return popup.evaluate(RowsScript).toArray(); }

    // A browser with the popup page and the shelf open, each driven by the browser's own
    // protocol (Chromium: DevTools; Firefox: WebDriver BiDi).
    struct Browser {
        explicit Browser(BrowserSession::Kind kind, const QString& runtime, const QString& caFile)
            : session(kind, runtime, caFile)
        {
        }
        BrowserSession session;
        BidiSession bidi;
        std::unique_ptr<ScriptedPage> popup;
        std::unique_ptr<ScriptedPage> shelf;
        bool skipped = false;
    };

    // Opens the pages; empty when so, otherwise what went wrong (`skipped` when the browser
    // cannot start here at all).
    QString openPages(Browser& b)
    {
        const auto cannotStart = [&b] {
            b.skipped = true;
            return b.session.problem();
        };
        const QString popupUrl = b.session.extensionPage(QStringLiteral("popup.html"));
        if (b.session.kind() == BrowserSession::Chromium) {
            // The popup first: the page opened after it is in front, where media load.
            auto popup = std::make_unique<DevToolsPage>();
            auto shelf = std::make_unique<DevToolsPage>();
            if (!b.session.start(bed_.site->quietUrl()))
                return cannotStart();
            if (!popup->connectTo(b.session.openPage(popupUrl)))
                return popup->problem() + b.session.problem();
            if (!QTest::qWaitFor([&] { return popup->evaluate(QStringLiteral("location.href")) == popupUrl; }, 10000))
                return QStringLiteral("the popup page does not load");
            if (!shelf->connectTo(b.session.openPage(bed_.site->shelfUrl())))
                return shelf->problem() + b.session.problem();
            b.popup = std::move(popup);
            b.shelf = std::move(shelf);
            return {};
        }
        if (!b.session.start(bed_.site->shelfUrl(), {popupUrl}))
            return cannotStart();
        if (!b.bidi.connectTo(b.session.bidiPort()))
            return b.bidi.problem() + b.session.log();
        // The page was asked for before the add-on was installed: loaded again, it is there.
        const QString popupContext = b.bidi.contextOf(popupUrl);
        const QString shelfContext = b.bidi.contextOf(bed_.site->shelfUrl());
        if (popupContext.isEmpty() || shelfContext.isEmpty() || !b.bidi.reload(popupContext))
            return b.bidi.problem() + b.session.log();
        b.popup = std::make_unique<BidiPage>(b.bidi, popupContext);
        b.shelf = std::make_unique<BidiPage>(b.bidi, shelfContext);
        return {};
    }

    // The popup shows the list of the tab that shows `pageUrl`.
    bool showTabOf(ScriptedPage& popup, const QString& pageUrl)
    {
        const QString tabs = QStringLiteral("(globalThis.browser ?? chrome).tabs");
        if (!QTest::qWaitFor([&] { return popup.evaluate(QStringLiteral("typeof %1?.query").arg(tabs)) == "function"; },
                             10000))
            return false;
        // The tab has its address once its page committed.
        QJsonValue tab;
        if (!QTest::qWaitFor(
                [&] {
                    tab = popup.evaluate(
                        QStringLiteral("%1.query({}).then((all) => all.find((t) => t.url === '%2')?.id ?? null)")
                            .arg(tabs, pageUrl));
                    return tab.isDouble();
                },
                10000))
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
    bool shelfListed(ScriptedPage& popup)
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
    QString showShelf(Browser& b)
    {
        if (const QString problem = openPages(b); !problem.isEmpty())
            return problem;
        if (!showTabOf(*b.popup, bed_.site->shelfUrl()))
            return b.popup->problem();
        return shelfListed(*b.popup) ? QString() : b.session.log();
    }

    void kinds()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("chromium") << int(BrowserSession::Chromium);
        QTest::newRow("firefox-esr") << int(BrowserSession::Firefox);
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
    }

    void init()
    {
        const QString problem = bed_.setUp(true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void cleanup() { bed_.tearDown(); }

    void theTabsMediaAreListedAndOneClickOffersOne_data() { kinds(); }
    void theTabsMediaAreListedAndOneClickOffersOne()
    {
        QFETCH(int, kind);
        // The program watches another site: what the page plays is not offered by itself.
        bed_.start = startQuietProgram(*bed_.folder, bed_.folder->filePath(QStringLiteral("dl/")), 8, QStringLiteral("quillfen"));
        QVERIFY(bed_.start);
        Browser browser(BrowserSession::Kind(kind), runtime(), bed_.site->caFile());
        const QString problem = showShelf(browser);
        if (browser.skipped)
            QSKIP(qPrintable(QStringLiteral("the browser cannot start: ") + problem));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ScriptedPage& popup = *browser.popup;
        ScriptedPage& shelf = *browser.shelf;
        QMap<QString, QJsonObject> byName;
        for (const QJsonValue& row : rows(popup))
            byName.insert(row[QStringLiteral("name")].toString(), row.toObject());
        QCOMPARE(byName.keys(), (QStringList{"Shelf", "shore.webm", "tide.webm"}));
        for (const QString& video : {QStringLiteral("tide.webm"), QStringLiteral("shore.webm")}) {
            QCOMPARE(byName[video][QStringLiteral("kind")].toString(), QStringLiteral("video"));
            QCOMPARE(byName[video][QStringLiteral("size")].toDouble(), double(bed_.site->fileSize("/media/" + video)));
        }
        const QJsonObject stream = byName[QStringLiteral("Shelf")];
        QCOMPARE(stream[QStringLiteral("kind")].toString(), QStringLiteral("hls"));
        QVERIFY(stream[QStringLiteral("size")].isNull());
        QCOMPARE(stream[QStringLiteral("detail")].toString(), QStringLiteral("HLS · 0:04 · 120p"));
        const QString shots = qEnvironmentVariable("TW_SHOTS_DIR");
        if (!shots.isEmpty()) {
            QFile png(shots + QStringLiteral("/browser-popup-%1.png").arg(BrowserSession::name(BrowserSession::Kind(kind))));
            QVERIFY(png.open(QIODevice::WriteOnly));
            png.write(popup.screenshot(QStringLiteral("#items")));
        }

        // One click, one dialog; the row cannot be chosen twice.
        const QString clickTide = QStringLiteral("document.querySelector('#items button[data-url$=\"tide.webm\"]').click()");
        popup.evaluate(clickTide);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows<frmDownload>().size(), 1, 15000);
        QCOMPARE(visibleWindows<frmDownload>().first()->windowTitle(), QStringLiteral("Creat New Download"));
        QCOMPARE(visibleWindows<frmDownload>().first()->url(), bed_.site->https.url(QStringLiteral("/media/tide.webm")));
        QTRY_VERIFY_WITH_TIMEOUT(popup.evaluate(QStringLiteral("document.getElementById('outcome').textContent"))
                                     .toString() == QStringLiteral("Offered to Tidewatch."),
                                 5000);
        popup.evaluate(clickTide);
        QTest::qWait(1500);
        QCOMPARE(visibleWindows<frmDownload>().size(), 1);

        // The tab moves on: its list goes.
        shelf.evaluate(QStringLiteral("location.href = '%1'").arg(bed_.site->quietUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(rows(popup).isEmpty(), 10000);
        QCOMPARE(popup.evaluate(QStringLiteral("document.body.dataset.count")).toString(), QStringLiteral("0"));
    }

    void aClickStartsTheProgramWhenItIsNotRunning_data() { kinds(); }
    void aClickStartsTheProgramWhenItIsNotRunning()
    {
        QFETCH(int, kind);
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

        Browser browser(BrowserSession::Kind(kind), runtime(), bed_.site->caFile());
        browser.session.setHost(host);
        const QString problem = showShelf(browser);
        if (browser.skipped)
            QSKIP(qPrintable(QStringLiteral("the browser cannot start: ") + problem));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ScriptedPage& popup = *browser.popup;
        QCOMPARE(popup.evaluate(QStringLiteral("document.body.dataset.state")).toString(), QStringLiteral("notRunning"));
        QCOMPARE(popup.evaluate(QStringLiteral("document.getElementById('state').textContent")).toString(),
                 QStringLiteral("Tidewatch is not running. Choosing an item starts it."));
        // What the page played started nothing: the host has answered every record before it
        // answers this question, which comes after them.
        QCOMPARE(popup.evaluate(QStringLiteral("(globalThis.browser ?? chrome).runtime.sendMessage({ ask: 'state' }).then((r) => r.state)"))
                     .toString(),
                 QStringLiteral("notRunning"));
        QVERIFY(!QFile::exists(started));

        popup.evaluate(QStringLiteral("document.querySelector('#items button[data-url$=\"shore.webm\"]').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 5000);
        bed_.start = startQuietProgram(*bed_.folder, bed_.folder->filePath(QStringLiteral("dl/")), 8, QStringLiteral("quillfen"));
        QVERIFY(bed_.start);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows<frmDownload>().size(), 1, 10000);
        QCOMPARE(visibleWindows<frmDownload>().first()->url(), bed_.site->https.url(QStringLiteral("/media/shore.webm")));
        QTRY_COMPARE_WITH_TIMEOUT(popup.evaluate(QStringLiteral("document.getElementById('outcome').textContent")).toString(),
                                  QStringLiteral("Offered to Tidewatch."), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(popup.evaluate(QStringLiteral("document.body.dataset.state")).toString(),
                                  QStringLiteral("reachable"), 20000);
    }
};

QTEST_MAIN(BrowserPopupTest)
#include "BrowserPopupTest.moc"
