#include "download/stream/DashManifest.h"
#include "download/stream/StreamInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(DashManifestTest, Durations)
{
    const struct {
        const char* text;
        double seconds; // -1: not a duration
    } cases[] = {
        {"PT1H2M3.5S", 3723.5}, {"PT0.5S", 0.5}, {"PT2M", 120}, {"P1DT1S", 86401}, {"PT10S", 10},
        {"1H", -1}, {"PTXS", -1}, {"P", -1}, {"PT5", -1}, {"PT1D", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        const auto d = DashManifest::parseDuration(QString::fromLatin1(c.text));
        if (c.seconds < 0)
            EXPECT_FALSE(d) << c.text;
        else
            EXPECT_DOUBLE_EQ(d.value_or(-1), c.seconds) << c.text;
    }
}

const QByteArray Manifest = R"(<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT6.0S">
  <Period>
    <AdaptationSet contentType="video" mimeType="video/mp4">
      <Representation id="v0" bandwidth="800000" width="640" height="360" codecs="avc1.64001e"/>
      <Representation id="v1" bandwidth="2400000" width="1280" height="720" codecs="avc1.64001f"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio">
      <Representation id="a0" mimeType="audio/mp4" bandwidth="64000" codecs="mp4a.40.2"/>
      <Representation id="a1" mimeType="audio/mp4" bandwidth="128000" codecs="mp4a.40.2"/>
    </AdaptationSet>
  </Period>
</MPD>)";

TEST(DashManifestTest, RepresentationsDurationAndKind)
{
    const auto m = DashManifest::parse(Manifest);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->dynamic);
    EXPECT_FALSE(m->isProtected);
    EXPECT_DOUBLE_EQ(m->duration, 6.0);
    ASSERT_EQ(m->video.size(), 2);
    EXPECT_EQ(m->video[1].id, QStringLiteral("v1"));
    EXPECT_EQ(m->video[1].height, 720);
    EXPECT_EQ(m->video[0].mimeType, QStringLiteral("video/mp4")) << "the set's type";
    ASSERT_EQ(m->audio.size(), 2);
    EXPECT_EQ(m->audio[1].bandwidth, 128000);

    // The offer: highest first, the best audio with every video, size from the duration.
    const StreamInfo info = StreamInfo::fromDash(*m, QUrl(QStringLiteral("http://h/m.mpd")));
    ASSERT_EQ(info.qualities.size(), 2);
    EXPECT_EQ(info.qualities[0].dashVideo, 1);
    EXPECT_EQ(info.qualities[0].dashAudio, 1);
    EXPECT_EQ(info.qualities[0].bandwidth, 2528000);
    EXPECT_EQ(info.qualities[0].label(), QStringLiteral("1280x720, 2.53 Mbps"));
    EXPECT_EQ(info.estimatedBytes(0), 2528000 / 8 * 6);
}

TEST(DashManifestTest, LiveProtectedAndForeign)
{
    QByteArray live = Manifest;
    live.replace("type=\"static\"", "type=\"dynamic\"");
    const auto l = DashManifest::parse(live);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->dynamic);
    EXPECT_TRUE(StreamInfo::fromDash(*l, {}).live);
    EXPECT_EQ(StreamInfo::fromDash(*l, {}).estimatedBytes(0), -1) << "no size for a recording";

    QByteArray drm = Manifest;
    drm.replace("<Representation id=\"a0\"",
                "<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>"
                "<Representation id=\"a0\"");
    const auto d = DashManifest::parse(drm);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isProtected);

    EXPECT_FALSE(DashManifest::parse("<html><body>MPD</body></html>"));
    EXPECT_FALSE(DashManifest::parse("<MPD><Period>"));
}

} // namespace
