#include "monitor/DetectionRules.h"
#include "monitor/PacketText.h"
#include "monitor/RecentStreams.h"
#include "monitor/StreamAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(StreamAddressTest, PlaylistsByAddressQueryAside)
{
    const struct {
        const char* url;
        bool stream;
    } cases[] = {
        {"http://cdn.example/live/index.m3u8", true},
        {"http://cdn.example/live/INDEX.M3U8?token=a.mp4", true},
        {"https://cdn.example/v/manifest.mpd#t=10", true},
        {"http://cdn.example/v/manifest.mpd.bak", false},
        {"http://cdn.example/m3u8/segment1.ts", false},
        {"http://cdn.example/watch?list=a.m3u8x", false},
        {"http://cdn.example/get?file=a.m3u8", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamAddress::IsStream(c.url), c.stream) << c.url;
}

TEST(StreamAddressTest, StreamContentTypes)
{
    const struct {
        const char* type;
        bool stream;
    } cases[] = {
        {"application/vnd.apple.mpegurl", true},
        {"Application/X-MpegURL; charset=UTF-8", true},
        {" audio/mpegurl", true},
        {"application/dash+xml", true},
        {"video/mp2t", false},
        {"application/vnd.apple.mpegurl.audio", false},
        {"text/plain", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamAddress::IsStreamContentType(c.type), c.stream) << c.type;
}

// A clock the test moves.
struct FakeClock {
    std::uint32_t now = 1000;
    TickClock clock() { return [this] { return now; }; }
};

TEST(RecentStreamsTest, SegmentsOfARecentStreamUntilItIsMinutesOld)
{
    FakeClock time;
    RecentStreams streams(time.clock());
    const std::string segment = "http://cdn.example/hls/720p/seg00012.ts?sig=1";
    EXPECT_FALSE(streams.IsSegmentOfRecent(segment)) << "no stream seen yet";

    streams.Seen("http://cdn.example/hls/master.m3u8?sig=1");
    EXPECT_TRUE(streams.IsSegmentOfRecent(segment)) << "below the playlist's folder";
    EXPECT_TRUE(streams.IsSegmentOfRecent("http://cdn.example/hls/init.mp4"));
    EXPECT_FALSE(streams.IsSegmentOfRecent("http://cdn.example/other/seg1.ts")) << "another folder";
    EXPECT_FALSE(streams.IsSegmentOfRecent("http://cdn.example/hls/720p/index.m3u8")) << "a playlist is no segment";
    EXPECT_FALSE(streams.IsSegmentOfRecent("http://cdn.example/hls/clip.flv")) << "not a segment's name";

    // Each segment seen keeps the stream recent.
    time.now += RecentStreams::KeepMilliseconds - 1;
    EXPECT_TRUE(streams.IsSegmentOfRecent(segment));
    time.now += RecentStreams::KeepMilliseconds - 1;
    EXPECT_TRUE(streams.IsSegmentOfRecent(segment));
    time.now += RecentStreams::KeepMilliseconds;
    EXPECT_FALSE(streams.IsSegmentOfRecent(segment)) << "minutes without a sighting";
}

TEST(RecentStreamsTest, AReadPlaylistsSegmentFolderTakesAnyName)
{
    FakeClock time;
    RecentStreams streams(time.clock());
    streams.SeenSegment("http://edge.example/chunks/a/chunk?n=1");
    EXPECT_TRUE(streams.IsSegmentOfRecent("http://edge.example/chunks/a/chunk?n=2"));
    EXPECT_FALSE(streams.IsSegmentOfRecent("http://edge.example/chunks/b/chunk?n=2"));
}

TEST(RecentStreamsTest, AFloodOfStreamsKeepsTheListBounded)
{
    FakeClock time;
    RecentStreams streams(time.clock());
    streams.Seen("http://first.example/a/index.m3u8");
    for (std::size_t i = 0; i < RecentStreams::MaxFolders; ++i) {
        ++time.now;
        streams.Seen("http://flood.example/" + std::to_string(i) + "/index.m3u8");
    }
    EXPECT_FALSE(streams.IsSegmentOfRecent("http://first.example/a/s1.ts")) << "the oldest went";
    EXPECT_TRUE(streams.IsSegmentOfRecent("http://flood.example/63/s1.ts"));
}

std::string request(const std::string& path, int socket)
{
    return PacketText::Make(80, "93.184.216.34", socket,
                            "GET " + path + " HTTP/1.1\r\nHost: www.quillfen.com\r\nAccept: */*\r\n\r\n");
}

std::string reply(const std::string& contentType, int socket)
{
    return PacketText::Make(80, "93.184.216.34", socket,
                            "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: 900\r\n\r\n");
}

std::vector<std::string> handOffs(DetectionRules& rules, const std::vector<std::string>& packets)
{
    std::vector<std::string> seen;
    rules.SetHandOff([&](const std::string& url, const std::string&) { seen.push_back(url); });
    for (const std::string& p : packets)
        rules.OnPacket(p);
    return seen;
}

TEST(StreamDetectionRulesTest, PlaylistsAreFoundAndTheirSegmentsAreNot)
{
    const struct {
        const char* name;
        std::vector<std::string> packets;
        std::vector<std::string> found;
    } cases[] = {
        {"an .m3u8 request", {request("/hls/master.m3u8?t=1", 3)}, {"http://www.quillfen.com/hls/master.m3u8?t=1"}},
        {"an .mpd request", {request("/dash/stream.mpd", 3)}, {"http://www.quillfen.com/dash/stream.mpd"}},
        {"a reply typed as a playlist",
         {request("/play/list?id=4", 3), reply("application/vnd.apple.mpegurl", 3)},
         {"http://www.quillfen.com/play/list?id=4"}},
        {"a reply typed as a manifest",
         {request("/play/manifest?id=4", 3), reply("application/dash+xml; charset=utf-8", 3)},
         {"http://www.quillfen.com/play/manifest?id=4"}},
        {"segments after their playlist",
         {request("/hls/master.m3u8", 3), request("/hls/v0/seg1.ts", 4), reply("video/mp2t", 4),
          request("/hls/v0/seg2.m4s", 5), reply("video/iso.segment", 5), request("/hls/v0/init.mp4", 6)},
         {"http://www.quillfen.com/hls/master.m3u8"}},
        {"a segment with no stream seen is still offered",
         {request("/clips/seg1.ts", 4), reply("video/mp2t", 4)},
         {"http://www.quillfen.com/clips/seg1.ts"}},
    };
    for (const auto& c : cases) {
        DetectionRules rules;
        rules.SetSites("*"); // replies carry no site word
        EXPECT_EQ(handOffs(rules, c.packets), c.found) << c.name;
    }
}

TEST(StreamDetectionRulesTest, WithAStreamHandOffPlaylistsGoThereAndFilesStayOnTheirWay)
{
    DetectionRules rules;
    rules.SetSites("*");
    std::vector<std::string> files, streams;
    rules.SetHandOff([&](const std::string& url, const std::string&) { files.push_back(url); });
    rules.SetStreamHandOff([&](const std::string& url) { streams.push_back(url); });
    for (const std::string& packet : {request("/hls/master.m3u8", 3), request("/play/list?id=4", 4),
                                      reply("application/vnd.apple.mpegurl", 4), request("/hls/v0/seg1.ts", 5),
                                      reply("video/mp2t", 5), request("/clips/a.flv", 6)})
        rules.OnPacket(packet);
    rules.OnContentTypeNote("http://media.example/a/list?x=1\r\napplication/x-mpegURL");
    EXPECT_EQ(streams, (std::vector<std::string>{"http://www.quillfen.com/hls/master.m3u8",
                                                 "http://www.quillfen.com/play/list?id=4", "http://media.example/a/list?x=1"}));
    EXPECT_EQ(files, std::vector<std::string>{"http://www.quillfen.com/clips/a.flv"});
}

TEST(StreamDetectionRulesTest, AContentTypeNoteForAStreamIsHandedOffAndMarksItsFolder)
{
    DetectionRules rules;
    std::vector<std::string> seen;
    rules.SetHandOff([&](const std::string& url, const std::string&) { seen.push_back(url); });
    rules.OnContentTypeNote("http://media.example/a/list?x=1\r\napplication/x-mpegURL");
    rules.OnContentTypeNote("http://media.example/a/seg1.ts\r\nvideo/mp2t");
    EXPECT_EQ(seen, std::vector<std::string>{"http://media.example/a/list?x=1"});
}

} // namespace
