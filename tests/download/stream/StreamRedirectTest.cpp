// Playlists and segments behind redirects, served by two local servers (two origins): the
// page's cookie goes only to the origin of the record's address, along redirects too.
#include "download/stream/HlsPlaylist.h"
#include "download/stream/HlsSegmentFetcher.h"
#include "download/stream/StreamReader.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const StreamHeaders Headers{{"Cookie", "session=s3cret"}, {"Referer", "http://page.example/watch"}};

// What the reader makes of the record's address with the page's headers; the reason in
// `why` when it fails.
std::optional<StreamInfo> readStream(const QUrl& address, std::string* why)
{
    StreamReader reader;
    QSignalSpy ready(&reader, &StreamReader::ready);
    QSignalSpy failed(&reader, &StreamReader::failed);
    reader.read(address, Headers);
    if (ready.wait(10000))
        return ready.first().first().value<StreamInfo>();
    *why = failed.isEmpty() ? "no answer" : failed.first().first().toString().toStdString();
    return std::nullopt;
}

// Fetches every piece of `playlist` with the fetcher's headers, the Cookie only for
// the fetcher's origin; the reason when it fails, empty once idle.
std::string fetchAll(HlsSegmentFetcher& fetcher, const HlsMediaPlaylist& playlist)
{
    QSignalSpy idle(&fetcher, &HlsSegmentFetcher::idle);
    QSignalSpy failed(&fetcher, &HlsSegmentFetcher::failed);
    fetcher.add(playlist);
    if (idle.wait(10000))
        return {};
    return failed.isEmpty() ? "no end" : failed.first().first().toString().toStdString();
}

TEST(StreamRedirects, ThePagesCookieStaysWithItsOrigin)
{
    LocalHttpServer page;
    LocalHttpServer cdn;
    ASSERT_TRUE(page.isListening() && cdn.isListening());
    const QByteArray a = LocalHttpServer::patternBody(1000);
    const QByteArray b = LocalHttpServer::patternBody(2000);
    const QByteArray c = LocalHttpServer::patternBody(3000);
    const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                "#EXTINF:1.0,\n" + page.url("/a.ts").toEncoded() + "\n"
                                "#EXTINF:1.0,\n" + page.url("/b.ts").toEncoded() + "\n"
                                "#EXTINF:1.0,\n" + page.url("/c.ts").toEncoded() + "\n#EXT-X-ENDLIST\n";
    page.serve("/list.m3u8", CannedReply::redirect(cdn.url("/list.m3u8").toEncoded()));
    cdn.serve("/list.m3u8", CannedReply::sized(playlist));
    page.serve("/a.ts", CannedReply::sized(a));
    page.serve("/b.ts", CannedReply::redirect(cdn.url("/b.ts").toEncoded(), 301));
    cdn.serve("/b.ts", CannedReply::sized(b));
    page.serve("/c.ts", CannedReply::redirect("/c-real.ts", 307));
    page.serve("/c-real.ts", CannedReply::sized(c));
    std::string why;
    const auto info = readStream(page.url("/list.m3u8"), &why);
    ASSERT_TRUE(info) << why;
    EXPECT_NEAR(info->duration, 3.0, 0.01);

    const auto parsed = HlsPlaylist::parse(playlist, page.url("/list.m3u8"));
    ASSERT_TRUE(parsed && !parsed->isMaster);
    QTemporaryDir folder;
    HlsSegmentFetcher fetcher(folder.path(), Headers, page.url("/list.m3u8"), 3);
    ASSERT_EQ(fetchAll(fetcher, parsed->media), "");
    const QList<HlsSegment>& segments = fetcher.playlist().segments;
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(readFile(folder.filePath(HlsSegmentFetcher::segmentName(segments[0]))), a);
    EXPECT_EQ(readFile(folder.filePath(HlsSegmentFetcher::segmentName(segments[1]))), b);
    EXPECT_EQ(readFile(folder.filePath(HlsSegmentFetcher::segmentName(segments[2]))), c);

    const QByteArray referer = Headers.value("Referer");
    // The read asked for /list.m3u8 and for /a.ts (its size, for the estimate); the fetcher
    // for /a.ts, /b.ts and /c.ts, then /c-real.ts.
    ASSERT_EQ(page.requests().size(), 6);
    EXPECT_EQ(page.requests().at(1).path, "/a.ts");
    EXPECT_TRUE(info->estimatedBytes(0) > 0);
    for (const auto& request : page.requests()) {
        EXPECT_EQ(request.header("Cookie"), "session=s3cret") << request.path.constData();
        EXPECT_EQ(request.header("Referer"), referer) << request.path.constData();
    }
    ASSERT_EQ(cdn.requests().size(), 2);
    for (const auto& request : cdn.requests()) {
        EXPECT_EQ(request.header("Cookie"), QByteArray()) << "sent to another origin: " << request.path.constData();
        EXPECT_EQ(request.header("Referer"), referer) << request.path.constData();
    }
}

// The cookie belongs to the origin of the address the record named: a variant playlist,
// segments, a key and an init section on another origin (another port) never see it, the
// record's own origin always does.
TEST(StreamRedirects, ThePagesCookieGoesOnlyToTheRecordsOrigin)
{
    LocalHttpServer page;
    LocalHttpServer cdn;
    ASSERT_TRUE(page.isListening() && cdn.isListening());
    const QByteArray segment = LocalHttpServer::patternBody(500);
    const QByteArray master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n" + cdn.url("/v.m3u8").toEncoded() + "\n";
    const QByteArray variant = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MAP:URI=\"" + cdn.url("/init.mp4").toEncoded()
        + "\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + cdn.url("/k.key").toEncoded() + "\"\n"
        "#EXTINF:1.0,\n" + page.url("/a.m4s").toEncoded() + "\n#EXTINF:1.0,\n" + cdn.url("/b.m4s").toEncoded()
        + "\n#EXT-X-ENDLIST\n";
    page.serve("/master.m3u8", CannedReply::sized(master));
    cdn.serve("/v.m3u8", CannedReply::sized(variant));
    for (LocalHttpServer* server : {&page, &cdn})
        for (const char* path : {"/a.m4s", "/b.m4s", "/init.mp4", "/k.key"})
            server->serve(path, CannedReply::sized(segment));
    std::string why;
    ASSERT_TRUE(readStream(page.url("/master.m3u8"), &why)) << why;

    const auto parsed = HlsPlaylist::parse(variant, cdn.url("/v.m3u8"));
    ASSERT_TRUE(parsed);
    QTemporaryDir folder;
    HlsSegmentFetcher fetcher(folder.path(), Headers, page.url("/master.m3u8"), 3);
    ASSERT_EQ(fetchAll(fetcher, parsed->media), "");

    QStringList pagePaths;
    for (const auto& request : page.requests()) {
        pagePaths << QString::fromLatin1(request.path);
        EXPECT_EQ(request.header("Cookie"), "session=s3cret") << request.path.constData();
    }
    pagePaths.sort();
    EXPECT_EQ(pagePaths, (QStringList{"/a.m4s", "/master.m3u8"}));
    QStringList cdnPaths;
    for (const auto& request : cdn.requests()) {
        cdnPaths << QString::fromLatin1(request.path);
        EXPECT_EQ(request.header("Cookie"), QByteArray()) << "sent to another origin: " << request.path.constData();
        EXPECT_EQ(request.header("Referer"), "http://page.example/watch") << request.path.constData();
    }
    cdnPaths.sort();
    EXPECT_EQ(cdnPaths, (QStringList{"/b.m4s", "/init.mp4", "/k.key", "/v.m3u8"}));
}

} // namespace
