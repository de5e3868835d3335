#include "AmfBytes.h"

#include "monitor/DetectionRules.h"
#include "monitor/PacketText.h"
#include "monitor/TextScan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using HandOffs = std::vector<std::pair<std::string, std::string>>;

std::string request(const std::string& path, const std::string& host = "www.quillfen.com", int socket = 7)
{
    return PacketText::Make(80, "93.184.216.34", socket,
                            "GET " + path + " HTTP/1.1\r\nHost: " + host
                                + "\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\n\r\n");
}

std::string reply(const std::string& contentType, int socket = 7, const std::string& more = "")
{
    return PacketText::Make(80, "93.184.216.34", socket,
                            "HTTP/1.1 200 OK\r\nServer: cdn\r\nContent-Type: " + contentType
                                + "\r\nContent-Length: 1048576\r\n" + more + "\r\n");
}

std::string redirect(const std::string& location, int socket = 7, const std::string& end = "\r\n")
{
    return PacketText::Make(80, "93.184.216.34", socket,
                            "HTTP/1.1 302 Found\r\nLocation: " + location + end);
}

std::string rtmp(const std::string& bytes)
{
    return PacketText::Make(1935, "203.0.113.9", 40, bytes);
}

struct Case {
    const char* name;
    std::vector<std::string> packets;
    HandOffs handOffs;
    const char* sites = "quillfen";
    const char* fileTypes = nullptr; // the built-in list
};

HandOffs run(DetectionRules& rules, const std::vector<std::string>& packets)
{
    HandOffs seen;
    rules.SetHandOff([&](const std::string& url, const std::string& playPath) { seen.emplace_back(url, playPath); });
    for (const std::string& packet : packets)
        rules.OnPacket(packet);
    return seen;
}

HandOffs one(const std::string& url, const std::string& playPath = "")
{
    return {{url, playPath}};
}

} // namespace

TEST(DetectionRules, PacketCases)
{
    const std::string cdn = "http://cdn.quillfen.com/";
    const Case cases[] = {
        {"flv request with a host line", {request("/v/clip.flv")}, one("http://www.quillfen.com/v/clip.flv")},
        {"upper-case FLV is lower-cased first", {request("/v/CLIP.FLV")}, one("http://www.quillfen.com/v/CLIP.FLV")},
        {"type written in upper case never matches", {request("/v/clip.flv")}, {}, "quillfen", ".FLV;"},
        {"last type without ; never counts", {request("/a.flv"), request("/b.mp4")},
         one("http://www.quillfen.com/b.mp4"), "quillfen", ".mp4;.flv"},
        {"short types are skipped", {request("/a.f")}, {}, "quillfen", ".f; ;"},
        {"no site word: dropped", {request("/clip.flv", "media.example.org")}, {}},
        {"site word anywhere in the text", {request("/clip.flv?ref=quillfen", "media.example.org")},
         one("http://media.example.org/clip.flv?ref=quillfen")},
        {"all sites edition", {request("/clip.mp4", "media.example.org")}, one("http://media.example.org/clip.mp4"), "*"},
        {"one-character site list lets nothing pass", {request("/clip.mp4", "q.quillfen.com")}, {}, "q"},
        {"site list", {request("/a.mp4", "b.example"), request("/c.mp4", "d.example")},
         one("http://d.example/c.mp4"), " x ,d.example"},
        {"query string still holds the type", {request("/get?f=a.mp4&x=1")}, one("http://www.quillfen.com/get?f=a.mp4&x=1")},
        {"videoplayback request", {request("/videoplayback?id=1&itag=5")}, one("http://www.quillfen.com/videoplayback?id=1&itag=5")},
        {"get_video with youtube", {request("/get_video?youtube=1")}, one("http://www.quillfen.com/get_video?youtube=1")},
        {"getflv request", {request("/GetFLV?id=3")}, one("http://www.quillfen.com/GetFLV?id=3")},
        {"get_video without youtube is registered for its socket",
         {request("/get_video?id=1", "www.quillfen.com", 12), reply("video/x-flv", 12, "X-Site: quillfen\r\n")},
         one("http://www.quillfen.com/get_video?id=1")},
        {"content type matched through the registry",
         {request("/watch?v=1", "www.quillfen.com", 8), reply("video/mp4", 8, "X-Site: quillfen\r\n")},
         one("http://www.quillfen.com/watch?v=1")},
        {"audio content type", {request("/song?id=1"), reply("audio/mpeg", 7, "X-Site: quillfen\r\n")},
         one("http://www.quillfen.com/song?id=1")},
        {"content type on a socket with nothing registered",
         {request("/watch?v=1", "www.quillfen.com", 8), reply("video/mp4", 9, "X-Site: quillfen\r\n")}, {}},
        {"content type of a reply without the site word",
         {request("/watch?v=1", "www.quillfen.com", 8), reply("video/mp4", 8)}, {}},
        {"content type of a reply, all sites", {request("/watch?v=1"), reply("video/mp4")},
         one("http://www.quillfen.com/watch?v=1"), "*"},
        {"text/html is no media", {request("/watch?v=1"), reply("text/html", 7, "X-Site: quillfen\r\n")}, {}},
        {"content type value is cut after 15 characters",
         {request("/x"), reply("application/xx-video", 7, "X-Site: quillfen\r\n")}, {}, "*"},
        {"html page registers nothing", {request("/page.html"), reply("video/mp4", 7, "X-Site: quillfen\r\n")}, {}},
        {"script registers nothing", {request("/app.js"), reply("video/mp4", 7, "X-Site: quillfen\r\n")}, {}},
        {"same address twice: second time only the content type",
         {request("/a.flv"), request("/a.flv")}, one("http://www.quillfen.com/a.flv")},
        {"same address again after another one", {request("/a.flv"), request("/b.flv"), request("/a.flv")},
         {{"http://www.quillfen.com/a.flv", ""}, {"http://www.quillfen.com/b.flv", ""}, {"http://www.quillfen.com/a.flv", ""}}},
        {"redirect to a media file", {redirect(cdn + "x.mp4")}, one(cdn + "x.mp4")},
        {"redirect without CR after the target ends everything",
         {request("/watch"), redirect(cdn + "x.mp4\nContent-Type: video/mp4", 7, "")}, {}},
        {"redirect elsewhere registers the target",
         {redirect(cdn + "next?id=1", 9), reply("video/x-flv", 9, "X-Site: quillfen\r\n")}, one(cdn + "next?id=1")},
        {"second pass: request registered, then its redirect handed off",
         {PacketText::Make(80, "1.2.3.4", 5,
                           "GET /watch HTTP/1.1\r\nHost: quillfen.com\r\nLocation: " + cdn + "v.mp4\r\n\r\n")},
         one(cdn + "v.mp4")},
        {"host line without CR LF: examined for a redirect",
         {PacketText::Make(80, "1.2.3.4", 5, "GET /a.flv HTTP/1.1\r\nLocation: " + cdn + "b.mp4\r\nHost: quillfen.com")},
         one(cdn + "b.mp4")},
        {"request without a host line", {PacketText::Make(80, "1.2.3.4", 5, "GET /a.flv HTTP/1.1\r\nX: quillfen\r\n")}, {}},
        {"request without HTTP/", {PacketText::Make(80, "1.2.3.4", 5, "GET /a.flv\r\nHost: quillfen.com\r\n")}, {}},
        {"Error skips the request but not the content type",
         {request("/watch?v=1"), PacketText::Make(80, "1.2.3.4", 7,
                                                  "GET /Error/clip.flv HTTP/1.1\r\nHost: x\r\nContent-Type: video/mp4\r\n")},
         one("http://www.quillfen.com/watch?v=1")},
        {"scanscout skips the request", {request("/scanscout/ad.flv")}, {}},
        {"packets without a socket share socket 0",
         {PacketText::Make(80, "1.2.3.4", std::nullopt, "GET /w HTTP/1.1\r\nHost: quillfen.com\r\n\r\n"),
          PacketText::Make(80, "1.2.3.4", std::nullopt, "HTTP/1.1 200 OK\r\nContent-Type: video/flv\r\nX: quillfen\r\n")},
         one("http://quillfen.com/w")},
        {"the first address of a socket wins",
         {request("/first"), request("/second"), reply("video/mp4", 7, "X-Site: quillfen\r\n")},
         one("http://www.quillfen.com/first")},
        {"RTMP comes first and needs no site word",
         {rtmp(AmfBytes::connect("vod")), rtmp(AmfBytes::play("mp4:clips/a.mp4"))},
         one("rtmp://203.0.113.9/vod/mp4:clips/a.mp4", "mp4:clips/a.mp4")},
        {"RTMP play without connect goes on with the HTTP steps", {rtmp(AmfBytes::play("quillfen.flv"))}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectionRules rules;
        rules.SetSites(c.sites);
        if (c.fileTypes)
            rules.SetFileTypes(c.fileTypes);
        EXPECT_EQ(run(rules, c.packets), c.handOffs);
    }
}

TEST(DetectionRules, EngineSwitchedOffIgnoresEveryPacket)
{
    DetectionRules rules;
    rules.SetSites("*");
    rules.SetEnableVideoMonitor(false);
    const std::vector<std::string> packets = {
        rtmp(AmfBytes::connect("vod")), rtmp(AmfBytes::play("a.mp4")), request("/a.flv"), request("/w"), reply("video/mp4")};
    EXPECT_EQ(run(rules, packets), HandOffs());
    EXPECT_EQ(rules.Sockets().UrlOfSocket(7), "");
    EXPECT_EQ(rules.Rtmp().AppOfServer("203.0.113.9"), "");
    EXPECT_EQ(rules.LastUrl(), "");

    rules.SetEnableVideoMonitor(true);
    EXPECT_EQ(run(rules, {request("/a.flv")}), one("http://www.quillfen.com/a.flv"));
}

TEST(DetectionRules, ANewObjectUsesTheBuildsEdition)
{
    DetectionRules rules;
    const HandOffs other = run(rules, {request("/clip.flv", "media.example.org")});
    if (DetectionRules::EditionSites == "*") {
        EXPECT_EQ(other, one("http://media.example.org/clip.flv"));
    } else {
        EXPECT_EQ(other, HandOffs());
    }
    for (const std::string& piece : TextScan::split(DetectionRules::EditionSites, ',')) {
        const std::string word(TextScan::trimBlanks(piece));
        if (word.size() > 1) {
            EXPECT_EQ(run(rules, {request("/a.mp4", word)}), one("http://" + word + "/a.mp4"));
        }
    }
}

TEST(DetectionRules, YieldLetsAnotherPacketRunBeforeTheAddressIsTaken)
{
    DetectionRules rules;
    HandOffs seen;
    int yields = 0;
    rules.SetHandOff([&](const std::string& url, const std::string& playPath) { seen.emplace_back(url, playPath); });
    rules.SetYield([&] {
        if (yields++ == 0) {
            EXPECT_EQ(rules.LastUrl(), "");
            rules.OnPacket(request("/nested.mp4"));
        }
    });
    rules.OnPacket(request("/outer.flv"));
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(seen, (HandOffs{{"http://www.quillfen.com/nested.mp4", ""}, {"http://www.quillfen.com/outer.flv", ""}}));
    EXPECT_EQ(rules.LastUrl(), "http://www.quillfen.com/outer.flv");

    // A repeated address does not yield.
    rules.OnPacket(request("/outer.flv"));
    EXPECT_EQ(yields, 2);
}

TEST(DetectionRules, Filter)
{
    struct Case {
        const char* url;
        bool filtered;
    };
    const Case cases[] = {
        {"/app.js", true}, {"/APP.JS", true}, {"js", false}, {"/style.css", true}, {"css", true},
        {"/x.vbs", true}, {"/p.JPG", true}, {"/p.gif", true}, {"/p.png", true}, {"/p.bmp", true},
        {"/player.swf", true}, {"/index.html", true}, {"/index.shtml", true}, {"/index.htm", false},
        {"/clip.flv", false}, {"/clip.flv?x.js", true}, {"", false}, {"/a.jsx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DetectionRules::Filter(c.url), c.filtered);
    }
}

TEST(DetectionRules, ContentTypeNotes)
{
    struct Case {
        const char* note;
        HandOffs handOffs;
    };
    const Case cases[] = {
        {"http://a.example/s\r\naudio/mpeg", one("http://a.example/s")},
        {"http://a.example/v\r\nvideo/mp4\r\nmore\r\nlines", one("http://a.example/v")},
        {"http://a.example/p\r\ntext/html", {}},
        {"http://a.example/v", {}},
        {"http://a.example/v\nvideo/mp4", {}},
        {"http://a.example/v\r\n", {}},
        {"\r\nvideo/mp4", {}},
        {"http://a.example/v\r\nVIDEO/MP4", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        DetectionRules rules;
        // Notes skip the engine switch and the site test.
        rules.SetEnableVideoMonitor(false);
        HandOffs seen;
        rules.SetHandOff([&](const std::string& url, const std::string& playPath) { seen.emplace_back(url, playPath); });
        rules.OnContentTypeNote(c.note);
        EXPECT_EQ(seen, c.handOffs);
    }
}

TEST(DetectionRules, OddTextsAreHandledWithoutHarm)
{
    DetectionRules rules;
    rules.SetSites("*");
    HandOffs seen = run(rules, {"", "x", "GET /", "abcdefghijklmnopqrs", "19x5 1.2.3.4 GET / HTTP/",
                                "Content-Type:", "Location: ", "socketHandle:", "1935 1.2.3.4        connect.?flashVer",
                                std::string(16 * 1024 * 1024, 'G')});
    EXPECT_EQ(seen, HandOffs());
    const std::string big = request("/" + std::string(16 * 1024 * 1024, 'a') + ".flv");
    seen = run(rules, {big});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first.size(), std::string("http://www.quillfen.com/.flv").size() + 16 * 1024 * 1024);
}

TEST(DetectionRules, ALongSessionKeepsTheSocketRegistryAtItsBound)
{
    DetectionRules rules;
    rules.SetSites("*");
    const int texts = 100000;
    for (int i = 0; i < texts; ++i)
        rules.OnPacket(request("/page/" + std::to_string(i), "www.quillfen.com", i));
    EXPECT_EQ(rules.Sockets().size(), MhSocketManager::DefaultMaxSockets);

    // A reply within the bound still finds its request; one beyond it finds nothing.
    const int recent = texts - int(MhSocketManager::DefaultMaxSockets) + 1;
    EXPECT_EQ(run(rules, {reply("video/x-flv", recent)}), one("http://www.quillfen.com/page/" + std::to_string(recent)));
    EXPECT_EQ(run(rules, {reply("video/x-flv", recent - 2)}), HandOffs());
    EXPECT_EQ(rules.Sockets().size(), MhSocketManager::DefaultMaxSockets);
}
