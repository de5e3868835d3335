#include "download/DownloadOpener.h"

#include "MainWindowSide.h"
#include "jobs/JobStatus.h"
#include "download/DownloaderIII.h"
#include "download/OwnNetworkAccess.h"
#include "download/frmDownload.h"
#include "monitor/BrowserRecordRules.h"
#include "monitor/DetectionRules.h"
#include "monitor/MessageFrame.h"
#include "monitor/PacketText.h"
#include "monitor/frmMessage.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "support/VisibleWindows.h"
#include "widgets/ComboXP.h"
#include "widgets/TextEX.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <malloc.h>

#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_UNDER_ASAN 1
#endif
#endif

namespace {

QList<frmDownload*> visibleDialogs()
{
    return visibleWindows<frmDownload>();
}

// Bytes the program holds on its heap, allocator caches left out.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
}

// The offer diagnostics, switched on as QT_LOGGING_RULES would, collected while it lives.
class OfferLog {
public:
    OfferLog()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tidewatch.offer.info=true"));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArrayView(context.category) == "tidewatch.offer")
                lines() << text;
        });
    }
    ~OfferLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList& lines()
    {
        static QStringList logged;
        return logged;
    }
    // The lines that start with `start`.
    static qsizetype count(const QString& start)
    {
        return std::count_if(lines().begin(), lines().end(), [&](const QString& l) { return l.startsWith(start); });
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class DownloadOpenerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<MainWindowSide> main;
    std::unique_ptr<LocalHttpServer> server;
    std::unique_ptr<DownloadOpener> opener;
    std::unique_ptr<frmMessage> window;
    std::unique_ptr<DetectionRules> rules;
    std::unique_ptr<QLocalSocket> hook;
    std::unique_ptr<SizeFilter> recordSizes;
    std::unique_ptr<BrowserRecordRules> recordRules;
    // The most seen at once while the test ran.
    int peakDialogs = 0;
    int peakProbes = 0;
    QTimer sampler;
    QStringList offered; // the addresses of the dialogs that opened, in order

    // HTTP reads of the probes that are still running.
    int probeReadsRunning() const
    {
        int running = 0;
        for (int i = 0; i < OfferQueue::ProbeCount; ++i) {
            for (const QNetworkReply* reply : opener->probe(i)->findChildren<QNetworkReply*>())
                running += reply->isRunning() ? 1 : 0;
        }
        return running;
    }

    void sample()
    {
        peakDialogs = std::max(peakDialogs, int(visibleDialogs().size()));
        peakProbes = std::max(peakProbes, probeReadsRunning());
    }

    QString address(const char* path) const { return server->url(QString::fromLatin1(path)).toString(); }

    // Runs the loop long enough for a probe of the local server to report.
    static void letProbesAnswer() { QTest::qWait(300); }

    // A browser's request for a video of the local server, as the capture side hands it over.
    QByteArray frameFor(const QByteArray& path, int socket) const
    {
        return frameOf("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->port())
                           + "\r\nUser-Agent: test\r\n\r\n",
                       socket);
    }
    // Any packet text of the local server's connection, as the capture side hands it over.
    QByteArray frameOf(const QByteArray& packet, int socket) const
    {
        const std::string text = PacketText::Make(server->port(), "127.0.0.1", socket, packet.toStdString());
        return QByteArray::fromStdString(MessageFrame::Encode(MessageFrame::PacketText, text));
    }

    // Serves /quillfen/<stem>N.flv for N in [from, to): a large stated size, the first
    // 64 KiB of the body, then the connection closes.
    void serveVideos(const char* stem, int from, int to)
    {
        const QByteArray start = LocalHttpServer::patternBody(64 * 1024);
        for (int n = from; n < to; ++n)
            server->serve("/quillfen/" + QByteArray(stem) + QByteArray::number(n) + ".flv",
                          CannedReply::cutOff(start, 1500000 + 1000 * qint64(n)));
    }

    void sendVideos(const char* stem, int from, int to)
    {
        QByteArray bytes;
        for (int n = from; n < to; ++n)
            bytes += frameFor("/quillfen/" + QByteArray(stem) + QByteArray::number(n) + ".flv", 1000 + n);
        hook->write(bytes);
        hook->flush();
    }

    bool offerPathIdle() const
    {
        return opener->queue().WaitingAddresses() == 0 && opener->queue().ProbesInFlight() == 0;
    }

    // Cancels every dialog, and those that open meanwhile, until nothing waits.
    void cancelAll()
    {
        for (;;) {
            const QList<frmDownload*> dialogs = visibleDialogs();
            if (dialogs.isEmpty()) {
                if (opener->queue().WaitingOffers() == 0 && opener->queue().OpenDialogs() == 0 && offerPathIdle())
                    break;
                if (!QTest::qWaitFor([] { return !visibleDialogs().isEmpty(); }, 5000))
                    break;
                continue;
            }
            for (frmDownload* dialog : dialogs)
                dialog->CmdCancelDownload->click();
            QTest::qWait(1);
            sample();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The message window, wired to the detection rules as the main window wires them,
    // and a source connected to it; the peaks are sampled from then on.
    bool listen()
    {
        offered.clear();
        connect(opener.get(), &DownloadOpener::dialogOpened, this, [this](frmDownload* dialog) {
            offered << dialog->url();
            sample();
        });
        window = std::make_unique<frmMessage>(tmp->filePath(QStringLiteral("window")), nullptr);
        if (!window->isListening())
            return false;
        rules = std::make_unique<DetectionRules>();
        rules->SetHandOff([this](const std::string& url, const std::string& playPath) {
            opener->PopDownloadWindow(QString::fromStdString(url), QString::fromStdString(playPath));
        });
        rules->SetStreamHandOff([this](const std::string& url) { opener->PopStreamWindow(QString::fromStdString(url)); });
        rules->SetYield([] { QCoreApplication::processEvents(); });
        connect(window.get(), &frmMessage::mOnPacket, this, [this](const QByteArray& text) {
            rules->OnPacket(std::string_view(text.constData(), size_t(text.size())));
            sample();
        });
        hook = std::make_unique<QLocalSocket>();
        hook->connectToServer(window->path());
        if (!hook->waitForConnected(5000))
            return false;
        peakDialogs = peakProbes = 0;
        sampler.setInterval(2);
        connect(&sampler, &QTimer::timeout, this, &DownloadOpenerTest::sample, Qt::UniqueConnection);
        sampler.start();
        return true;
    }

    // An item as a browser record brings it: the page's headers, title and answer.
    BrowserOffer browserOffer(const char* path, std::optional<std::string> caption = std::nullopt, bool user = false) const
    {
        BrowserOffer offer;
        offer.record.url = address(path).toStdString();
        offer.record.pageTitle = "Evening Tide";
        offer.record.request.cookie = "tw_session=tide42";
        offer.record.request.referer = "https://tide.example/watch.html";
        offer.record.response.contentType = "video/webm";
        offer.record.user = user;
        offer.sizeCaption = std::move(caption);
        return offer;
    }

    // The requests that carried the page's cookie and referrer.
    qsizetype requestsWithThePagesHeaders() const
    {
        qsizetype n = 0;
        for (const LocalHttpServer::Request& r : server->requestsWith("Cookie"))
            n += r.header("Cookie") == "tw_session=tide42" && r.header("Referer") == "https://tide.example/watch.html";
        return n;
    }

    frmDownload* waitForDialog(QSignalSpy& opened, int count = 1)
    {
        if (!QTest::qWaitFor([&] { return opened.size() >= count; }, 10000))
            return nullptr;
        return opened.at(count - 1).at(0).value<frmDownload*>();
    }

    // Two variants (the higher one listed second) and their media playlists, 10 s each,
    // under <folder>/master.m3u8.
    void serveMaster(const QByteArray& extraKeyLine = {}, const QByteArray& folder = "/show")
    {
        server->serve(folder + "/master.m3u8",
                      CannedReply::sized("#EXTM3U\n"
                                         "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nlow/index.m3u8\n"
                                         "#EXT-X-STREAM-INF:BANDWIDTH=2400000,RESOLUTION=1280x720\nhigh/index.m3u8\n"));
        const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:5\n" + extraKeyLine
                               + "#EXTINF:5.0,\nseg0.ts\n#EXTINF:5.0,\nseg1.ts\n#EXT-X-ENDLIST\n";
        server->serve(folder + "/low/index.m3u8", CannedReply::sized(media));
        server->serve(folder + "/high/index.m3u8", CannedReply::sized(media));
    }

    // A media playlist alone under <folder>/index.m3u8: two segments of 5 s, the first
    // 256 KiB, then `tail` (an end, or nothing for a live one).
    void serveLonePlaylist(const QByteArray& folder, const QByteArray& tail)
    {
        server->serve(folder + "/index.m3u8",
                      CannedReply::sized("#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5.0,\nseg0.ts\n#EXTINF:5.0,\nseg1.ts\n"
                                         + tail));
        server->serve(folder + "/seg0.ts", CannedReply::sized(LocalHttpServer::patternBody(256 * 1024)));
    }

    // What a player's page plays: a master with two TS variants and a separate audio
    // rendition, 10 s, under /quillfen/show/ (so that packet texts pass the site test). The
    // master is read in four pieces `pauseMs` apart, or is missing (and slow to say so).
    static constexpr int MasterMissing = -1;
    void servePlayerStream(int pauseMs)
    {
        const QByteArray master = "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,URI=\"audio/index.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,AUDIO=\"aud\"\nlow/index.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=2400000,RESOLUTION=1280x720,AUDIO=\"aud\"\nhigh/index.m3u8\n";
        // Missing, its answer takes as long as a slow master's.
        CannedReply missing = CannedReply::error(404, "Not Found", QByteArray(64, 'x'));
        missing.pieceSize = 17;
        missing.pauseMs = 500;
        server->serve("/quillfen/show/master.m3u8",
                      pauseMs == MasterMissing ? missing
                      : pauseMs > 0            ? CannedReply::slow(master, int(master.size() / 4 + 1), pauseMs)
                                               : CannedReply::sized(master));
        for (const char* part : {"low", "high", "audio"}) {
            const QByteArray folder = "/quillfen/show/" + QByteArray(part);
            server->serve(folder + "/index.m3u8",
                          CannedReply::sized("#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5.0,\nseg0.ts\n#EXTINF:5.0,\nseg1.ts\n"
                                             "#EXT-X-ENDLIST\n"));
            server->serve(folder + "/seg0.ts", CannedReply::sized(LocalHttpServer::patternBody(4096)));
        }
    }

    // A browser record of a request of the player's page, as the extension sends it.
    BrowserRecord playerRecord(const QString& url) const
    {
        BrowserRecord record;
        record.url = url.toStdString();
        record.status = 200;
        record.type = "xmlhttprequest";
        record.pageUrl = "https://tide.example/watch.html";
        record.pageTitle = "Evening Tide";
        record.response.contentType = url.contains(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp2t";
        return record;
    }

    // The browser's records go through the record rules to the opener, as the program wires them.
    void listenToRecords()
    {
        recordSizes = std::make_unique<SizeFilter>();
        recordRules = std::make_unique<BrowserRecordRules>(*rules, *recordSizes);
        recordRules->SetHandOff([this](const BrowserOffer& offer) { opener->OfferBrowserItem(offer); });
    }

    // Nothing waits, is read or is held back.
    bool streamsSettled() const { return offerPathIdle() && opener->heldStreams() == 0 && opener->queue().WaitingOffers() == 0; }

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
        sampler.stop();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmDownload*>(w))
                delete w;
        }
        OwnNetworkAccess::SetClock(nullptr);
        hook.reset();
        window.reset();
        recordRules.reset();
        recordSizes.reset();
        rules.reset();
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

    void aBrowserItemOfKnownSizeOpensWithoutAProbeAndItsJobCarriesTheHeaders()
    {
        auto log = std::make_unique<OfferLog>();
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->OfferBrowserItem(browserOffer("/media/stream?id=42", "File Size:1.43MB"));
        frmDownload* dialog = waitForDialog(opened);
        const QStringList logged = OfferLog::lines();
        log.reset();
        QVERIFY(dialog);
        QCOMPARE(logged, QStringList{QStringLiteral("offer dialog: File Size:1.43MB name Evening Tide.webm")});
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:1.43MB"));
        QCOMPARE(server->requests().size(), 0);
        // The address names no file: the page title and the content type do.
        QCOMPARE(dialog->txtSaveName->text(), QStringLiteral("Evening Tide"));
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("Evening Tide.webm"));
        QCOMPARE(dialog->ComboConvertType->text(), QStringLiteral("Original Format(No Conversion)(*.webm)"));

        dialog->CmdStartDownload->click();
        QCOMPARE(main->jobs.count(), 1);
        const auto row = main->jobs.entry(main->jobs.keyAt(0));
        QVERIFY(row);
        QCOMPARE(row->requestHeaders().value("Cookie"), QByteArray("tw_session=tide42"));
        QCOMPARE(row->requestHeaders().value("Referer"), QByteArray("https://tide.example/watch.html"));
        QVERIFY(!row->requestHeaders().contains("User-Agent"));
    }

    void aBrowserItemOfUnknownSizeIsProbedWithItsHeaders()
    {
        server->serve("/media/clip.flv", CannedReply::cutOff(LocalHttpServer::patternBody(64 * 1024), 1500000));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->OfferBrowserItem(browserOffer("/media/clip.flv"));
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:1.43MB"));
        QVERIFY(requestsWithThePagesHeaders() >= 1);
        // The address names the file: the page title does not replace it.
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("0_clip.flv"));
    }

    void theUsersItemOpensWhateverItsSizeButOnlyOnce()
    {
        server->serve("/tiny.bin", CannedReply::sized(LocalHttpServer::patternBody(1000)));
        server->serve("/nothing.bin", CannedReply::error(404, "Not Found"));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);

        // Far below the size filter, probed or known.
        opener->OfferBrowserItem(browserOffer("/tiny.bin", std::nullopt, true));
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:0.00MB"));
        // A size the probe cannot find still opens it.
        opener->OfferBrowserItem(browserOffer("/nothing.bin", std::nullopt, true));
        dialog = waitForDialog(opened, 2);
        QVERIFY(dialog);
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:unknown"));

        // The same address while its dialog is open: no second one.
        opener->OfferBrowserItem(browserOffer("/tiny.bin", std::nullopt, true));
        opener->OfferBrowserItem(browserOffer("/tiny.bin", "File Size:0.00MB", true));
        letProbesAnswer();
        QCOMPARE(opened.size(), 2);
        // Not the user's: the size filter holds for the probed size.
        server->serve("/small.webm", CannedReply::sized(LocalHttpServer::patternBody(1000)));
        opener->OfferBrowserItem(browserOffer("/small.webm"));
        letProbesAnswer();
        QTRY_COMPARE(opener->queue().ProbesInFlight(), 0);
        QCOMPARE(opened.size(), 2);
    }

    void aStreamIsReadWithItsHeadersAndOfferedWithItsQualities()
    {
        serveMaster();
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        QSignalSpy read(opener.get(), &DownloadOpener::streamAddressesRead);
        BrowserOffer offer = browserOffer("/show/master.m3u8");
        offer.stream = true;
        opener->OfferBrowserItem(offer);
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        // 2.4 Mbps over 10 s.
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:~2.86MB (estimate)"));
        QVERIFY(dialog->ComboQuality->isVisibleTo(dialog));
        QCOMPARE(dialog->ComboQuality->count(), 2);
        QCOMPARE(dialog->ComboQuality->text(), dialog->ComboQuality->itemText(0));
        QVERIFY(dialog->ComboQuality->text().startsWith(QStringLiteral("1280x720")));
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("Evening Tide.mp4"));
        QVERIFY(dialog->CmdStartDownload->isEnabled());
        QVERIFY(!dialog->lblNote->isVisibleTo(dialog));
        // No size probe: the playlists were read, each with the page's headers.
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(requestsWithThePagesHeaders(), 2);
        // The variants' folders reach the segment gate.
        QCOMPARE(read.size(), 1);
        const QStringList addresses = read.at(0).at(0).toStringList();
        QVERIFY(addresses.contains(address("/show/low/index.m3u8")));
        QVERIFY(addresses.contains(address("/show/high/seg0.ts")));
    }

    // Two streams read at once: the second read ends while the first one's dialog is being
    // built (the host's folder answer runs the loop until it has). Each dialog still shows
    // its stream, not the playlist as a plain file.
    void aStreamReadEndingWhileAnotherDialogIsBuiltLosesNothing()
    {
        serveMaster({}, "/show");
        serveMaster({}, "/tide");
        bool waited = false;
        bool otherRead = false;
        main->host.downloadPath = [this, &waited, &otherRead] {
            if (!std::exchange(waited, true))
                otherRead = QTest::qWaitFor([this] { return opener->queue().WaitingOffers() == 1; }, 5000);
            return main->downloadPath;
        };
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->PopStreamWindow(address("/show/master.m3u8"));
        opener->PopStreamWindow(address("/tide/master.m3u8"));
        QVERIFY(waitForDialog(opened, 2));
        QVERIFY(otherRead);
        for (const QVariantList& signal : std::as_const(opened)) {
            const frmDownload* dialog = signal.at(0).value<frmDownload*>();
            QVERIFY2(dialog->ComboQuality->isVisibleTo(dialog), qPrintable(dialog->url()));
            QCOMPARE(dialog->txtSaveName->tag(), QStringLiteral("mp4"));
        }
    }

    void aStreamTheOptionsOrTheReadRuleOutOpensNothing()
    {
        serveMaster();
        server->serve("/short/index.m3u8",
                      CannedReply::sized("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\na.ts\n#EXT-X-ENDLIST\n"));
        server->serve("/missing/index.m3u8", CannedReply::error(404, "Not Found"));
        server->serve("/page/index.m3u8", CannedReply::sized("<html>not a playlist</html>"));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        // 2 s is an advertisement for the ad filter (8 s).
        opener->PopStreamWindow(address("/short/index.m3u8"));
        opener->PopStreamWindow(address("/missing/index.m3u8"));
        opener->PopStreamWindow(address("/page/index.m3u8"));
        // A playlist found by its address in a packet text is read, not probed.
        opener->PopDownloadWindow(address("/show/master.m3u8"), QString());
        QVERIFY(waitForDialog(opened));
        letProbesAnswer();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).value<frmDownload*>()->url(), address("/show/master.m3u8"));
        QTRY_COMPARE(opener->queue().ProbesInFlight(), 0);
    }

    // The capture sees the program's own requests too: reading a playlist (and, for one
    // alone, its first segment) is not the browser asking for it. Later, the browser asking
    // is offered as before.
    void theProgramsOwnRequestsAreNotOfferedAgain()
    {
        std::uint32_t ticks = 1000;
        OwnNetworkAccess::SetClock([&ticks] { return ticks; });
        serveLonePlaylist("/solo", "#EXT-X-ENDLIST\n");
        const QString playlist = address("/solo/index.m3u8");
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->PopStreamWindow(playlist);
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        QVERIFY(OwnNetworkAccess::AskedLately(QUrl(playlist)));
        dialog->CmdCancelDownload->click();
        {
            OfferLog log;
            opener->PopStreamWindow(playlist);
            opener->PopDownloadWindow(playlist, QString());
            QCOMPARE(OfferLog::count(QStringLiteral("own request")), 2);
        }
        QVERIFY(!opener->queue().Knows(playlist));
        QCOMPARE(server->requests().size(), 2);

        ticks += OwnNetworkAccess::KeepMilliseconds + 1;
        opener->PopStreamWindow(playlist);
        QVERIFY(waitForDialog(opened, 2));
        QCOMPARE(opened.at(1).at(0).value<frmDownload*>()->url(), playlist);

        // One address, however the capture spells it.
        OwnNetworkAccess::Note(QUrl(QStringLiteral("http://Media.Example/a/../clip.flv#t=3")));
        for (const char* spelling : {"http://media.example/clip.flv", "http://media.example:80/clip.flv"})
            QVERIFY2(OwnNetworkAccess::AskedLately(QUrl(QString::fromLatin1(spelling))), spelling);
        QVERIFY(!OwnNetworkAccess::AskedLately(QUrl(QStringLiteral("http://media.example/clip.flv?x=1"))));
        QVERIFY(!OwnNetworkAccess::AskedLately(QUrl(QStringLiteral("https://media.example/clip.flv"))));
    }

    void aProtectedStreamIsShownButCannotStart()
    {
        serveMaster("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k.bin\"\n");
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->PopStreamWindow(address("/show/master.m3u8"));
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        QVERIFY(dialog->lblNote->isVisibleTo(dialog));
        QVERIFY(dialog->lblNote->text().contains(QStringLiteral("cannot be saved")));
        QVERIFY(!dialog->CmdStartDownload->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Return);
        dialog->CmdStartDownload_Click();
        QCOMPARE(main->jobs.count(), 0);
        QVERIFY(dialog->isVisible());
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

    void aSixthAddressWaitsForAProbeAndCancelForgetsTheOffer()
    {
        for (int i = 0; i < 6; ++i)
            opener->PopDownloadWindow(address("/missing.flv") + QString::number(i), QString());
        QCOMPARE(opener->probe(0)->Url(), address("/missing.flv0"));
        QCOMPARE(opener->probe(4)->Url(), address("/missing.flv4"));
        QCOMPARE(opener->queue().ProbesInFlight(), 5);
        QCOMPARE(opener->queue().WaitingAddresses(), 1);
        // The first probe to end takes it; the server then saw each address once.
        QTRY_COMPARE(opener->queue().WaitingAddresses(), 0);
        QTRY_COMPARE(opener->queue().ProbesInFlight(), 0);
        QCOMPARE(server->requests().size(), 6);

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

    // A captured answer that redirects to a local file: the playlist there is never read
    // (only http and https are fetched), while the next playlist of the web is offered.
    void aCapturedRedirectToALocalFileIsNeverRead()
    {
        QVERIFY(listen());
        serveMaster();
        server->serve("/quillfen/master.m3u8",
                      CannedReply::sized("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n/show/high/index.m3u8\n"));
        // In a folder of the site's name, so that the packet passes the site test.
        QVERIFY(QDir(tmp->path()).mkpath(QStringLiteral("quillfen")));
        const QString secret = tmp->filePath(QStringLiteral("quillfen/secret.m3u8"));
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n" + server->url("/show/low/index.m3u8").toEncoded() + "\n");
        file.close();
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        hook->write(frameOf("HTTP/1.1 302 Found\r\nLocation: " + QUrl::fromLocalFile(secret).toEncoded()
                                + "\r\nContent-Length: 0\r\n\r\n",
                            7));
        hook->write(frameFor("/quillfen/master.m3u8", 8));
        hook->flush();
        QVERIFY(waitForDialog(opened));
        QTRY_VERIFY_WITH_TIMEOUT(offerPathIdle(), 10000);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).value<frmDownload*>()->url(), address("/quillfen/master.m3u8"));
        // The master and its variant, nothing the local file names.
        QCOMPARE(server->requests().size(), 2);
    }

    void aPageWithADozenVideosOffersAllOfThem()
    {
        QVERIFY(listen());
        serveVideos("clip", 0, 12);
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        sendVideos("clip", 0, 12);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), OfferQueue::MaxOpenDialogs, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(offerPathIdle(), 10000);
        QCOMPARE(visibleDialogs().size(), OfferQueue::MaxOpenDialogs);
        QCOMPARE(opener->queue().WaitingOffers(), 4);

        cancelAll();
        // Probes answer in any order; each video is offered once.
        QStringList expected;
        for (int n = 0; n < 12; ++n)
            expected << server->url(QStringLiteral("/quillfen/clip%1.flv").arg(n)).toString();
        expected.sort();
        offered.sort();
        QCOMPARE(offered, expected);
        QVERIFY(peakDialogs <= OfferQueue::MaxOpenDialogs);
    }

    // Bursts of detections used to reuse a probe while its read was still running, and
    // the program died in a posted event of the network module.
    void burstsOfDetectionsKeepProbesAndDialogsBounded()
    {
        QVERIFY(listen());
        serveVideos("v", 0, 400);
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        for (int burst = 0; burst < 4; ++burst) {
            sendVideos("v", burst * 100, burst * 100 + 100);
            QTest::qWait(100);
        }
        QTRY_VERIFY_WITH_TIMEOUT(offerPathIdle(), 30000);
        QCOMPARE(visibleDialogs().size(), OfferQueue::MaxOpenDialogs);
        cancelAll();
        QVERIFY(offered.size() > OfferQueue::MaxOpenDialogs);
        QCOMPARE(QSet<QString>(offered.begin(), offered.end()).size(), offered.size());
        QVERIFY2(peakDialogs <= OfferQueue::MaxOpenDialogs, qPrintable(QString::number(peakDialogs)));
        QVERIFY2(peakProbes <= OfferQueue::ProbeCount, qPrintable(QString::number(peakProbes)));
        QVERIFY(peakProbes > 0);
    }

    void aFloodOfDetectionsLeavesNothingBehindOnceTheDialogsAreClosed()
    {
        QVERIFY(listen());
        const int texts = 20000;
        serveVideos("f", 0, texts + 1);
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        // One offer first, so that what the first dialog loads once is in the baseline.
        sendVideos("f", texts, texts + 1);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        cancelAll();
        opened.clear();
        offered.clear();
        malloc_trim(0);
        const qint64 heapBefore = heapInUse();
        const qint64 residentBefore = residentBytes();

        sendVideos("f", 0, texts);
        QTRY_VERIFY_WITH_TIMEOUT(hook->bytesToWrite() == 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(offerPathIdle(), 60000);
        const qsizetype requests = server->requests().size();
        cancelAll();
        malloc_trim(0);
        const qint64 heapAfter = heapInUse();
        const qint64 residentAfter = residentBytes();
        qInfo("%d texts: %lld probes, %lld dialogs, at most %d dialogs open and %d probe reads running at once; "
              "heap %.1f MB before, %.1f MB after; resident %.1f MB before, %.1f MB after",
              texts, qlonglong(requests - 1), qlonglong(offered.size()), peakDialogs, peakProbes,
              heapBefore / 1e6, heapAfter / 1e6, residentBefore / 1e6, residentAfter / 1e6);

        QVERIFY2(peakDialogs <= OfferQueue::MaxOpenDialogs, qPrintable(QString::number(peakDialogs)));
        QVERIFY2(peakProbes <= OfferQueue::ProbeCount, qPrintable(QString::number(peakProbes)));
        QVERIFY(offered.size() >= OfferQueue::MaxOpenDialogs);
#ifndef TW_UNDER_ASAN
        // Generous: without the bounds this flood held hundreds of megabytes.
        QVERIFY2(heapAfter - heapBefore < 16 * 1000 * 1000, qPrintable(QString::number(heapAfter - heapBefore)));
#endif
    }

    // A player fetches the master, then within milliseconds a variant, the audio rendition
    // and segments; the detections come as records or packet texts, in bursts and in other
    // orders. However they come, one stream gives one dialog: the master's, with its
    // qualities. A variant shown before its master was read closes without a job.
    void aPlayersRequestsOfOneStreamOpenOneDialog_data()
    {
        QTest::addColumn<bool>("packets");
        QTest::addColumn<QStringList>("requests"); // "<ms> <path>"
        QTest::addColumn<int>("masterPauseMs");
        QTest::addColumn<int>("opened");
        const struct {
            const char* name;
            QStringList requests;
            int masterPauseMs;
            int opened;
        } cases[] = {
            {"master, variant 80 ms later, audio, segments",
             {"0 show/master.m3u8", "80 show/high/index.m3u8", "85 show/audio/index.m3u8", "120 show/high/seg0.ts",
              "125 show/audio/seg0.ts"},
             0, 1},
            {"one burst",
             {"0 show/master.m3u8", "0 show/high/index.m3u8", "0 show/audio/index.m3u8", "0 show/high/seg0.ts"}, 0, 1},
            {"variant and audio first, master 80 ms later",
             {"0 show/high/index.m3u8", "5 show/audio/index.m3u8", "80 show/master.m3u8", "150 show/high/seg0.ts"}, 0, 1},
            {"a master read longer than the hold, variant 80 ms later",
             {"0 show/master.m3u8", "80 show/high/index.m3u8", "85 show/audio/index.m3u8"}, 500, 1},
            {"the master 1.5 s after the variant",
             {"0 show/high/index.m3u8", "1500 show/master.m3u8"}, 0, 2},
            {"a master that cannot be read, variant 80 ms later",
             {"0 show/master.m3u8", "80 show/high/index.m3u8"}, MasterMissing, 1},
        };
        for (const bool packets : {false, true}) {
            for (const auto& c : cases) {
                QTest::addRow("%s: %s", packets ? "packets" : "records", c.name)
                    << packets << c.requests << c.masterPauseMs << c.opened;
            }
        }
    }

    void aPlayersRequestsOfOneStreamOpenOneDialog()
    {
        QFETCH(bool, packets);
        QFETCH(QStringList, requests);
        QFETCH(int, masterPauseMs);
        QFETCH(int, opened);
        QVERIFY(listen());
        listenToRecords();
        servePlayerStream(masterPauseMs);
        QSignalSpy spy(opener.get(), &DownloadOpener::dialogOpened);
        const auto sent = std::make_shared<int>(0);
        int socket = 100;
        for (const QString& request : std::as_const(requests)) {
            const int at = request.section(QLatin1Char(' '), 0, 0).toInt();
            const QString path = QStringLiteral("/quillfen/") + request.section(QLatin1Char(' '), 1);
            const int s = ++socket;
            QTimer::singleShot(at, this, [this, packets, path, s, sent] {
                if (packets) {
                    hook->write(frameFor(path.toLatin1(), s));
                    hook->flush();
                } else {
                    recordRules->OnRecord(playerRecord(address(path.toLatin1().constData())), SizeFilterOptions{});
                }
                ++*sent;
            });
        }
        // A failed master read ends the variant's hold, not the hold's upper bound.
        const int deadline = masterPauseMs == MasterMissing ? int(StreamOfferGate::MaxHoldMs) - 2000 : 15000;
        QTRY_VERIFY_WITH_TIMEOUT(*sent == requests.size() && spy.size() >= opened && streamsSettled(), deadline);
        QTRY_COMPARE(visibleDialogs().size(), 1);
        QCOMPARE(spy.size(), opened);
        const frmDownload* dialog = visibleDialogs().first();
        if (masterPauseMs == MasterMissing) {
            QCOMPARE(dialog->url(), address("/quillfen/show/high/index.m3u8"));
        } else {
            QCOMPARE(dialog->url(), address("/quillfen/show/master.m3u8"));
            QCOMPARE(dialog->ComboQuality->count(), 2);
        }
        QCOMPARE(main->jobs.count(), 0);
    }

    // A media playlist no master names is offered alone, with its duration and a size: from
    // its first segment's answer, or from a byte range without a request.
    void aLoneMediaPlaylistIsOfferedWithASizeEstimate_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<int>("segmentRequests");
        // 256 KiB in 5 s, 10 s in all.
        QTest::newRow("a file a segment") << QByteArray("#EXTINF:5.0,\nseg0.ts\n#EXTINF:5.0,\nseg1.ts\n#EXT-X-ENDLIST\n")
                                          << QStringLiteral("File Size:~0.50MB (estimate)") << 1;
        QTest::newRow("byte ranges") << QByteArray("#EXT-X-BYTERANGE:262144@0\n#EXTINF:5.0,\nall.ts\n"
                                                   "#EXT-X-BYTERANGE:262144\n#EXTINF:5.0,\nall.ts\n#EXT-X-ENDLIST\n")
                                     << QStringLiteral("File Size:~0.50MB (estimate)") << 0;
        QTest::newRow("a segment without a stated length")
            << QByteArray("#EXTINF:5.0,\nnolength.ts\n#EXTINF:5.0,\nseg1.ts\n#EXT-X-ENDLIST\n") << QStringLiteral("File Size:unknown")
            << 1;
        QTest::newRow("live") << QByteArray("#EXTINF:5.0,\nseg0.ts\n#EXTINF:5.0,\nseg1.ts\n") << QStringLiteral("File Size:live")
                              << 0;
    }

    void aLoneMediaPlaylistIsOfferedWithASizeEstimate()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QString, sizeText);
        QFETCH(int, segmentRequests);
        QVERIFY(listen());
        listenToRecords();
        server->serve("/quillfen/solo/index.m3u8", CannedReply::sized("#EXTM3U\n#EXT-X-TARGETDURATION:5\n" + playlist));
        server->serve("/quillfen/solo/seg0.ts", CannedReply::sized(LocalHttpServer::patternBody(256 * 1024)));
        server->serve("/quillfen/solo/nolength.ts", CannedReply::withoutLength(LocalHttpServer::patternBody(256 * 1024)));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        const QString url = address("/quillfen/solo/index.m3u8");
        QCOMPARE(recordRules->OnRecord(playerRecord(url), SizeFilterOptions{}), BrowserRecordRules::Verdict::Offered);
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        QCOMPARE(dialog->url(), url);
        QCOMPARE(dialog->lblFileSize->text(), sizeText);
        QCOMPARE(dialog->txtSaveName->tag(), QStringLiteral("mp4"));
        QCOMPARE(server->requests().size(), 1 + segmentRequests);
        QTRY_VERIFY(streamsSettled());
        QCOMPARE(opened.size(), 1);
    }

    // A player reloads a live playlist (with or without delivery directives), a page asks
    // for its master again: while the stream's dialog or job exists, no second offer.
    void aStreamIsNotOfferedAgainWhileItsDialogOrJobExists_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QStringList>("repeats");
        QTest::newRow("a live playlist reloaded")
            << QStringLiteral("/live/index.m3u8")
            << QStringList{"/live/index.m3u8", "/live/index.m3u8?_HLS_msn=3&_HLS_part=1", "/live/index.m3u8#t=5"};
        QTest::newRow("a master asked for again")
            << QStringLiteral("/show/master.m3u8") << QStringList{"/show/master.m3u8", "/show/master.m3u8?_HLS_skip=YES"};
    }

    void aStreamIsNotOfferedAgainWhileItsDialogOrJobExists()
    {
        QFETCH(QString, stream);
        QFETCH(QStringList, repeats);
        std::uint32_t ticks = 1000;
        OwnNetworkAccess::SetClock([&ticks] { return ticks; });
        serveLonePlaylist("/live", QByteArray());
        serveMaster();
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        opener->PopStreamWindow(address(stream.toLatin1().constData()));
        frmDownload* dialog = waitForDialog(opened);
        QVERIFY(dialog);
        // Past the program's own reads: what follows is the page asking.
        ticks += OwnNetworkAccess::KeepMilliseconds + 1;
        const auto repeat = [&] {
            OfferLog log;
            for (const QString& path : std::as_const(repeats)) {
                BrowserOffer offer = browserOffer(path.toLatin1().constData());
                offer.stream = true;
                opener->OfferBrowserItem(offer);
                opener->PopStreamWindow(address(path.toLatin1().constData()));
            }
            return OfferLog::count(QStringLiteral("stream offered already"));
        };
        // Dialog open.
        QCOMPARE(repeat(), 2 * repeats.size());
        dialog->Check_downloadnow->setChecked(false);
        dialog->CmdStartDownload->click();
        QCOMPARE(main->jobs.count(), 1);
        // Job made.
        QCOMPARE(repeat(), 2 * repeats.size());
        QVERIFY(streamsSettled());
        QCOMPARE(opened.size(), 1);
    }

    // An on-demand DASH stream keeps each representation in one file, here on another
    // folder than the manifest: the player's range requests for those files, arriving while
    // the manifest is read, are parts of the stream and open nothing of their own. A file
    // of the page that the manifest does not name is offered once the read is over.
    void aDashRepresentationFileIsNoOfferOfItsOwn()
    {
        QVERIFY(listen());
        listenToRecords();
        const QByteArray manifest = "<MPD mediaPresentationDuration=\"PT10S\"><Period>"
            "<AdaptationSet contentType=\"video\"><Representation id=\"v\" bandwidth=\"2000000\" width=\"1280\" height=\"720\">"
            "<BaseURL>" + server->url("/quillfencdn/v.mp4").toEncoded() + "</BaseURL><SegmentBase indexRange=\"0-99\"/></Representation>"
            "</AdaptationSet><AdaptationSet contentType=\"audio\"><Representation id=\"a\" bandwidth=\"128000\">"
            "<BaseURL>" + server->url("/quillfencdn/a.mp4").toEncoded() + "</BaseURL><SegmentBase indexRange=\"0-99\"/></Representation>"
            "</AdaptationSet></Period></MPD>";
        server->serve("/quillfen/dash/m.mpd", CannedReply::slow(manifest, int(manifest.size() / 4 + 1), 150));
        QSignalSpy opened(opener.get(), &DownloadOpener::dialogOpened);
        const auto record = [this](const char* path, const char* type, const char* range) {
            BrowserRecord r = playerRecord(address(path));
            r.status = 206;
            r.response.contentType = type;
            r.response.contentRange = range;
            return r;
        };
        BrowserRecord mpd = playerRecord(address("/quillfen/dash/m.mpd"));
        mpd.response.contentType = "application/dash+xml";
        const SizeFilterOptions options;
        QCOMPARE(recordRules->OnRecord(mpd, options), BrowserRecordRules::Verdict::Offered);
        QCOMPARE(recordRules->OnRecord(record("/quillfencdn/v.mp4", "video/mp4", "bytes 0-999/5000000"), options), BrowserRecordRules::Verdict::Offered);
        QCOMPARE(recordRules->OnRecord(record("/quillfencdn/a.mp4", "audio/mp4", "bytes 0-999/900000"), options), BrowserRecordRules::Verdict::Offered);
        QCOMPARE(recordRules->OnRecord(record("/quillfencdn/other.mp4", "video/mp4", "bytes 0-999/7000000"), options), BrowserRecordRules::Verdict::Offered);
        QTRY_VERIFY_WITH_TIMEOUT(opened.size() >= 2 && streamsSettled(), 10000);
        QCOMPARE(opened.size(), 2);
        QStringList urls{opened.at(0).at(0).value<frmDownload*>()->url(), opened.at(1).at(0).value<frmDownload*>()->url()};
        urls.sort();
        QCOMPARE(urls, (QStringList{address("/quillfen/dash/m.mpd"), address("/quillfencdn/other.mp4")}));
    }
};

QTEST_MAIN(DownloadOpenerTest)
#include "DownloadOpenerTest.moc"
