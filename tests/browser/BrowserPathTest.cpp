// The browser path up to the offer, in real browsers: the page on a local nginx over
// HTTPS plays a video that is served only with the page's cookie and referrer; the
// extension's record reaches the message window through the real host, the rules offer
// it with the size the answer told, and the record's headers fetch the same bytes.
#include "BrowserSession.h"
#include "TideSite.h"

#include "monitor/BrowserRecordReader.h"
#include "monitor/BrowserRecordRules.h"
#include "monitor/frmMessage.h"
#include "support/QtPrinters.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
};

Fetched fetch(const QString& url, const BrowserRecord::RequestHeaders& headers, const QString& caFile)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(caFile));
    request.setSslConfiguration(ssl);
    const std::pair<const char*, const std::string&> pairs[] = {
        {"Cookie", headers.cookie}, {"Referer", headers.referer}, {"User-Agent", headers.userAgent}, {"Origin", headers.origin}};
    for (const auto& [name, value] : pairs)
        if (!value.empty())
            request.setRawHeader(name, QByteArray::fromStdString(value));
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return f;
}

// What fresh rules with the given site words offer for the record.
std::optional<BrowserOffer> offerOf(const BrowserRecord& record, std::string_view sites)
{
    DetectionRules rules;
    rules.SetSites(sites);
    SizeFilter sizeFilter;
    BrowserRecordRules browserRules(rules, sizeFilter);
    std::optional<BrowserOffer> offer;
    browserRules.SetHandOff([&](const BrowserOffer& o) { offer = o; });
    browserRules.OnRecord(record, SizeFilterOptions{});
    return offer;
}

std::string tail(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().right(3000).toStdString();
}

class BrowserPath : public ::testing::TestWithParam<BrowserSession::Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        ASSERT_TRUE(site.start()) << site.problem().toStdString();
    }

    QTemporaryDir runtime;
    TideSite site;
};

TEST_P(BrowserPath, TheVideoOfAPageIsOfferedWithWhatItsServerNeeds)
{
    frmMessage window;
    ASSERT_TRUE(window.isListening());
    QSignalSpy records(&window, &frmMessage::BrowserRecord);

    BrowserSession browser(GetParam(), runtime.path(), site.caFile());
    if (!browser.start(site.pageUrl()))
        GTEST_SKIP() << BrowserSession::name(GetParam()).toStdString() << " cannot start: "
                     << browser.problem().toStdString();

    // The first record for the video (a media element may ask for it more than once).
    std::optional<BrowserRecord> record;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& args : records) {
                const auto r = BrowserRecordReader::Read(args.at(0).toByteArray());
                if (r.record && r.record->url == site.videoUrl().toStdString()) {
                    record = r.record;
                    return true;
                }
            }
            return false;
        },
        30000))
        << records.count() << " records, none for the video\nserver: " << tail(site.https.accessLog())
        << "\nbrowser: " << browser.log().toStdString();

    EXPECT_TRUE(record->status == 200 || record->status == 206) << record->status;
    EXPECT_EQ(record->type, "media");
    EXPECT_EQ(record->pageUrl, site.pageUrl().toStdString());
    EXPECT_EQ(record->pageTitle, TideSite::Title);
    EXPECT_EQ(record->request.cookie, TideSite::Cookie);
    EXPECT_EQ(record->request.referer, site.pageUrl().toStdString());
    EXPECT_FALSE(record->request.userAgent.empty());
    EXPECT_EQ(record->response.contentType, "video/webm");
    EXPECT_EQ(record->KnownSize(), std::int64_t(site.video().size()));

    // The rules offer it with its size, no probe needed.
    const std::optional<BrowserOffer> offer = offerOf(*record, "*");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->sizeCaption, SizeFilter::FileSizeText(std::int64_t(site.video().size()) * SizeFilter::Scale));

    // Without the page's headers the server refuses; with the record's it serves the file.
    EXPECT_EQ(fetch(site.videoUrl(), {}, site.caFile()).status, 403);
    const Fetched served = fetch(site.videoUrl(), offer->record.request, site.caFile());
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body == site.video()) << served.body.size() << " bytes, not " << site.video().size();
}

// The context menu's record for the page's link, made by the extension's own module the
// way the menu makes it (the browser's cookie for the link, the page as referrer), goes
// through the real host: it is the user's, so neither the site words nor the size matter.
TEST(BrowserMenu, TheLinkTheUserPickedIsOfferedAndServed)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    TideSite site;
    ASSERT_TRUE(site.start()) << site.problem().toStdString();
    frmMessage window;
    QSignalSpy records(&window, &frmMessage::BrowserRecord);

    const QByteArray json = site.menuRecord();
    ASSERT_FALSE(json.isEmpty());

    QProcess host;
    host.start(TW_PROGRAM_DIR "tidewatch-browser-host", {"chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb/"});
    ASSERT_TRUE(host.waitForStarted(5000));
    const quint32 length = quint32(json.size());
    host.write(QByteArray(reinterpret_cast<const char*>(&length), 4) + json);
    host.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.count() == 1 && host.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(host.readAllStandardOutput().mid(4), R"({"ok":true})");
    EXPECT_EQ(records.at(0).at(0).toByteArray(), json);

    const auto record = BrowserRecordReader::Read(json).record;
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->user);
    // The build's site words, which 127.0.0.1 does not carry.
    const std::optional<BrowserOffer> offer = offerOf(*record, DetectionRules::EditionSites);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->sizeCaption, std::nullopt); // the size is probed, with the same headers
    const Fetched served = fetch(site.videoUrl(), offer->record.request, site.caFile());
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body == site.video());
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserPath, ::testing::Values(BrowserSession::Chromium, BrowserSession::Firefox),
                         [](const auto& info) { return BrowserSession::name(info.param).remove('-').toStdString(); });

} // namespace
