#include "AmfBytes.h"

#include "monitor/MRtmp.h"
#include "monitor/PacketText.h"

#include <gtest/gtest.h>

namespace {

std::string rtmpText(const std::string& bytes, const char* server = "203.0.113.9", std::uint16_t port = 1935)
{
    return PacketText::Make(port, server, 31, bytes);
}

struct Detected {
    bool found = false;
    std::string url;
    std::string playPath = "(untouched)";
};

Detected detect(MRtmp& rtmp, const std::string& text)
{
    Detected d;
    d.found = rtmp.DetectRtmp(text, d.url, d.playPath);
    return d;
}

} // namespace

TEST(MRtmp, ConnectThenPlayMakesTheStreamAddress)
{
    MRtmp rtmp;
    const Detected connect = detect(rtmp, rtmpText(AmfBytes::connect("vod")));
    EXPECT_FALSE(connect.found);
    EXPECT_EQ(connect.url, "");
    EXPECT_EQ(connect.playPath, "(untouched)");
    EXPECT_EQ(rtmp.AppOfServer("203.0.113.9"), "vod/");

    const Detected play = detect(rtmp, rtmpText(AmfBytes::play("mp4:clips/a.mp4")));
    EXPECT_TRUE(play.found);
    EXPECT_EQ(play.url, "rtmp://203.0.113.9/vod/mp4:clips/a.mp4");
    EXPECT_EQ(play.playPath, "mp4:clips/a.mp4");
}

TEST(MRtmp, ParseConnect)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string app;
    };
    const Case cases[] = {
        {"application vod", rtmpText(AmfBytes::connect("vod")), true, "vod/"},
        {"name already ends with a slash", rtmpText(AmfBytes::connect("live/")), true, "live/"},
        {"nested application", rtmpText(AmfBytes::connect("ondemand/2012")), true, "ondemand/2012/"},
        {"no flashVer", rtmpText(AmfBytes::connect("vod", false)), false, ""},
        {"other port", rtmpText(AmfBytes::connect("vod"), "203.0.113.9", 80), false, ""},
        {"tunnelled over HTTP", rtmpText("POST /open/1 HTTP/1.1\r\n" + AmfBytes::connect("vod"), "203.0.113.9", 443), false, ""},
        {"flashVer before connect", rtmpText("flashVer" + AmfBytes::connect("vod", false)), false, ""},
        {"play is no connect", rtmpText(AmfBytes::play("a")), false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string app = "(stale)";
        EXPECT_EQ(MRtmp::ParseRtmpConnect(c.text, app), c.ok);
        EXPECT_EQ(app, c.app);
    }
}

TEST(MRtmp, ParsePlay)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string playPath;
    };
    // A start time after the name is a number: its marker and 8 bytes.
    const std::string startTime = std::string(1, '\0') + std::string("\xc0\x9f\x40\x00\x00\x00\x00\x00", 8);
    const Case cases[] = {
        {"stream name", rtmpText(AmfBytes::play("mp4:clips/a.mp4")), true, "mp4:clips/a.mp4"},
        {"start time joins the play path", rtmpText(AmfBytes::play("flv:x", startTime)), true, "flv:x...@....."},
        {"other port", rtmpText(AmfBytes::play("x"), "203.0.113.9", 19350), false, ""},
        {"no play", rtmpText(AmfBytes::connect("vod")), false, ""},
        {"cut off before the name", PacketText::Make(1935, "1.2.3.4", std::nullopt, ".play........."), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string playPath = "(stale)";
        EXPECT_EQ(MRtmp::ParseRtmpPlay(c.text, playPath), c.ok);
        EXPECT_EQ(playPath, c.playPath);
    }
}

TEST(MRtmp, ServersKeepTheirFirstApplication)
{
    MRtmp rtmp;
    // A play before any connect to its server yields nothing.
    EXPECT_FALSE(detect(rtmp, rtmpText(AmfBytes::play("a.flv"))).found);

    detect(rtmp, rtmpText(AmfBytes::connect("vod")));
    detect(rtmp, rtmpText(AmfBytes::connect("live")));
    detect(rtmp, rtmpText(AmfBytes::connect("other"), "198.51.100.7"));

    EXPECT_EQ(detect(rtmp, rtmpText(AmfBytes::play("a.flv"))).url, "rtmp://203.0.113.9/vod/a.flv");
    EXPECT_EQ(detect(rtmp, rtmpText(AmfBytes::play("b.flv"), "198.51.100.7")).url,
              "rtmp://198.51.100.7/other/b.flv");
    // An empty play path is no stream.
    const Detected empty = detect(rtmp, PacketText::Make(1935, "203.0.113.9", std::nullopt, ".play"));
    EXPECT_FALSE(empty.found);
    EXPECT_EQ(empty.playPath, "(untouched)");
}
