#include "download/stream/HlsLocalPlaylist.h"
#include "download/stream/HlsPlaylist.h"

#include <gtest/gtest.h>

namespace {

const QUrl Base(QStringLiteral("https://cdn.example/show/master.m3u8?sig=abc"));

TEST(HlsPlaylistTest, MasterVariantsWithTheirFiguresAndAudioGroups)
{
    const auto p = HlsPlaylist::parse(R"(#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="English",LANGUAGE="en",DEFAULT=YES,URI="audio/en.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="Deutsch",LANGUAGE="de",URI="audio/de.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1000000,RESOLUTION=640x360,CODECS="avc1.4d401e,mp4a.40.2",AUDIO="aud"
low/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080,CODECS="avc1.640028,mp4a.40.2",AUDIO="aud"
https://other.example/high/index.m3u8?t=1
)",
                                      Base);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->isMaster);
    ASSERT_EQ(p->master.variants.size(), 2);
    const HlsVariant& low = p->master.variants[0];
    EXPECT_EQ(low.bandwidth, 1280000);
    EXPECT_EQ(low.averageBandwidth, 1000000);
    EXPECT_EQ(low.width, 640);
    EXPECT_EQ(low.height, 360);
    EXPECT_EQ(low.codecs, QStringLiteral("avc1.4d401e,mp4a.40.2")) << "a quoted value keeps its comma";
    EXPECT_EQ(low.audioGroup, QStringLiteral("aud"));
    EXPECT_EQ(low.uri, QUrl(QStringLiteral("https://cdn.example/show/low/index.m3u8")));
    EXPECT_EQ(p->master.variants[1].uri, QUrl(QStringLiteral("https://other.example/high/index.m3u8?t=1")));
    ASSERT_EQ(p->master.renditions.size(), 2);
    EXPECT_TRUE(p->master.renditions[0].isDefault);
    EXPECT_EQ(p->master.renditions[1].language, QStringLiteral("de"));
    EXPECT_EQ(p->master.renditions[1].uri, QUrl(QStringLiteral("https://cdn.example/show/audio/de.m3u8")));
    EXPECT_FALSE(p->master.isProtected());
}

TEST(HlsPlaylistTest, MediaSegmentsRangesKeysSectionsAndEnd)
{
    const auto p = HlsPlaylist::parse(R"(#EXTM3U
#EXT-X-VERSION:7
#EXT-X-TARGETDURATION:5
#EXT-X-MEDIA-SEQUENCE:40
#EXT-X-MAP:URI="init.mp4",BYTERANGE="720@0"
#EXT-X-KEY:METHOD=AES-128,URI="https://keys.example/k1",IV=0x0000000000000000000000000000ABCD
#EXTINF:4.5,first part
#EXT-X-BYTERANGE:1000@720
media.mp4
#EXTINF:4.0,
#EXT-X-BYTERANGE:2000
media.mp4
#EXT-X-KEY:METHOD=NONE
#EXTINF:1.25,
tail.m4s
#EXT-X-ENDLIST
)",
                                      Base);
    ASSERT_TRUE(p);
    ASSERT_FALSE(p->isMaster);
    const HlsMediaPlaylist& m = p->media;
    EXPECT_EQ(m.targetDuration, 5);
    EXPECT_TRUE(m.endList);
    EXPECT_FALSE(m.isLive());
    EXPECT_DOUBLE_EQ(m.duration(), 9.75);
    ASSERT_EQ(m.segments.size(), 3);
    EXPECT_EQ(m.segments[0].sequence, 40);
    EXPECT_EQ(m.segments[2].sequence, 42);
    EXPECT_EQ(m.segments[0].range, (HlsByteRange{1000, 720}));
    EXPECT_EQ(m.segments[1].range, (HlsByteRange{2000, 1720})) << "a range without offset follows the last one";
    EXPECT_FALSE(m.segments[2].range.isSet());
    EXPECT_EQ(m.segments[0].key, 0);
    EXPECT_EQ(m.segments[1].key, 0);
    EXPECT_EQ(m.segments[2].key, -1) << "METHOD=NONE ends the key";
    ASSERT_EQ(m.keys.size(), 1);
    EXPECT_EQ(m.keys[0].uri, QUrl(QStringLiteral("https://keys.example/k1")));
    EXPECT_EQ(m.keys[0].iv, QByteArray("0x0000000000000000000000000000ABCD"));
    ASSERT_EQ(m.sections.size(), 1);
    EXPECT_EQ(m.sections[0].range, (HlsByteRange{720, 0}));
    EXPECT_EQ(m.segments[2].section, 0);
    EXPECT_EQ(m.segments[2].uri, QUrl(QStringLiteral("https://cdn.example/show/tail.m4s")));
}

TEST(HlsPlaylistTest, LiveAndBrokenPlaylists)
{
    const auto live = HlsPlaylist::parse("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n", Base);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->media.isLive());

    EXPECT_FALSE(HlsPlaylist::parse("<html>#EXTM3U</html>", Base)) << "not a playlist";
    EXPECT_FALSE(HlsPlaylist::parse("#EXTM3U\na.ts\n", Base)) << "a segment without duration";
    EXPECT_FALSE(HlsPlaylist::parse("#EXTM3U\n#EXTINF:abc,\na.ts\n", Base)) << "a duration that is no number";
}

TEST(HlsPlaylistTest, ProtectedKeys)
{
    const struct {
        const char* line;
        bool isProtected;
    } cases[] = {
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="k")", false},
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="k",KEYFORMAT="identity")", false},
        {R"(#EXT-X-KEY:METHOD=NONE)", false},
        {R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://k")", true},
        {R"(#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI="data:text/plain;base64,AAAA",KEYFORMAT="urn:uuid:edef8ba9")", true},
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="skd://k",KEYFORMAT="com.apple.streamingkeydelivery")", true},
    };
    for (const auto& c : cases) {
        const QByteArray text = QByteArray("#EXTM3U\n") + c.line + "\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n";
        const auto p = HlsPlaylist::parse(text, Base);
        ASSERT_TRUE(p) << c.line;
        EXPECT_EQ(p->media.isProtected(), c.isProtected) << c.line;
    }
    const auto master = HlsPlaylist::parse(
        "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
        Base);
    ASSERT_TRUE(master);
    EXPECT_TRUE(master->master.isProtected()) << "a session key in the master";
}

TEST(HlsLocalPlaylistTest, FetchedSegmentsWithLocalKeysAndExplicitIvs)
{
    const auto p = HlsPlaylist::parse(R"(#EXTM3U
#EXT-X-TARGETDURATION:2
#EXT-X-MEDIA-SEQUENCE:255
#EXT-X-KEY:METHOD=AES-128,URI="key.bin"
#EXTINF:2,
a.ts
#EXTINF:2,
b.ts
#EXTINF:1.5,
c.ts
)",
                                      Base);
    ASSERT_TRUE(p);
    const QByteArray text = HlsLocalPlaylist::text(p->media, [](const HlsSegment& s) { return s.sequence != 256; });
    const QByteArray key = "#EXT-X-KEY:METHOD=AES-128,URI=\"k";
    EXPECT_TRUE(text.contains("#EXT-X-MEDIA-SEQUENCE:255\n"));
    EXPECT_TRUE(text.contains("IV=0x000000000000000000000000000000ff\n#EXTINF:2.000000,\ns00000255.ts\n")) << text.constData();
    EXPECT_TRUE(text.contains("IV=0x00000000000000000000000000000101\n#EXTINF:1.500000,\ns00000257.ts\n")) << text.constData();
    EXPECT_FALSE(text.contains("s00000256.ts")) << "a segment left out";
    EXPECT_EQ(text.count(key), 2);
    EXPECT_TRUE(text.endsWith("#EXT-X-ENDLIST\n")) << "a recording becomes a finished file";
}

} // namespace
