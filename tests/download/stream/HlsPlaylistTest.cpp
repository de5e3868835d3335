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

// What the web may write into a playlist to reach past it: each is refused with its reason.
TEST(HlsPlaylistTest, HostileValuesAreRefused)
{
    const QByteArray iv = "0x0000000000000000000000000000ABCD";
    const struct {
        const char* name;
        QByteArray lines; // between #EXTM3U and the end
        const char* reason;
    } cases[] = {
        {"an IV with a comma and a path", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=\"" + iv + ",URI=/etc/k\"\n#EXTINF:1,\na.ts\n",
         "invalid IV"},
        {"a short IV", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x1234\n#EXTINF:1,\na.ts\n", "invalid IV"},
        {"an IV of no hex", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x" + QByteArray(32, 'g') + "\n#EXTINF:1,\na.ts\n",
         "invalid IV"},
        {"a key without address", "#EXT-X-KEY:METHOD=AES-128\n#EXTINF:1,\na.ts\n", "without an address"},
        {"a local segment", "#EXTINF:1,\nfile:///home/user/secret.ts\n", "segment: The address"},
        {"an inline segment", "#EXTINF:1,\ndata:video/mp2t;base64,R0dH\n", "unsupported scheme \"data\""},
        {"a local key", "#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/k\"\n#EXTINF:1,\na.ts\n", "key: The address"},
        {"a local init section", "#EXT-X-MAP:URI=\"file:///etc/i.mp4\"\n#EXTINF:1,\na.m4s\n", "init section"},
        {"an ftp variant", "#EXT-X-STREAM-INF:BANDWIDTH=1\nftp://h/v.m3u8\n", "variant"},
        {"a local rendition", "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"file:///a.m3u8\"\n", "rendition"},
        {"the last sequence number", "#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n#EXTINF:1,\na.ts\n", "runs out"},
        {"a sequence past the numbers", "#EXT-X-MEDIA-SEQUENCE:99999999999999999999\n#EXTINF:1,\na.ts\n", "media sequence"},
        {"a negative sequence", "#EXT-X-MEDIA-SEQUENCE:-5\n#EXTINF:1,\na.ts\n", "media sequence"},
        {"a range past the numbers", "#EXTINF:1,\n#EXT-X-BYTERANGE:2@9223372036854775807\na.ts\n", "byte range"},
        {"a following range past the numbers",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:9223372036854775000@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:1000\na.ts\n",
         "past the end of numbers"},
        {"an empty range", "#EXTINF:1,\n#EXT-X-BYTERANGE:0@5\na.ts\n", "byte range"},
        {"an endless duration", "#EXTINF:inf,\na.ts\n", "duration"},
        {"a duration that is no number", "#EXTINF:nan,\na.ts\n", "duration"},
        {"an endless target duration", "#EXT-X-TARGETDURATION:1e300\n#EXTINF:1,\na.ts\n", "target duration"},
    };
    for (const auto& c : cases) {
        QString problem;
        EXPECT_FALSE(HlsPlaylist::parse("#EXTM3U\n" + c.lines + "#EXT-X-ENDLIST\n", Base, &problem)) << c.name;
        EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << c.name << ": " << problem.toStdString();
    }
}

// A CR alone ends a line, so a value cannot carry lines of its own into the local playlist:
// the path after it is one more segment of the server, not a local file.
TEST(HlsPlaylistTest, CarriageReturnsEndLines)
{
    const QByteArray zeros(32, '0');
    const auto p = HlsPlaylist::parse("#EXTM3U\r#EXT-X-TARGETDURATION:1\r\n#EXTINF:1,\ra.ts\r"
                                      "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=\"0x" + zeros + "\r#EXT-X-KEY:METHOD=NONE\r"
                                      "#EXTINF:6,\r/home/user/secret.ts\r#EXT-X-ENDLIST\"\r#EXTINF:1,\rb.ts\r#EXT-X-ENDLIST\r",
                                      Base);
    ASSERT_TRUE(p);
    const QList<HlsSegment>& segments = p->media.segments;
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[1].uri, QUrl(QStringLiteral("https://cdn.example/home/user/secret.ts")));
    EXPECT_EQ(segments[1].key, -1);
    ASSERT_EQ(p->media.keys.size(), 1);
    EXPECT_EQ(p->media.keys[0].iv, "0x" + zeros) << "the IV ends with its line";
    for (const HlsKey& k : p->media.keys)
        EXPECT_FALSE(k.iv.contains('\r'));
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
    EXPECT_FALSE(HlsLocalPlaylist::foreignLine(text)) << text.constData();
}

// The check before the join: anything but our own lines and the names of our own pieces.
TEST(HlsLocalPlaylistTest, ForeignLinesAreFound)
{
    const QByteArray head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:2.000000,\n";
    for (const char* line : {"/home/user/secret.ts", "../s00000001.ts", "s00000001.ts\r/etc/secret.ts", "file:///s00000001.ts",
                             "s00000001.exe", "s1.ts", "x/s00000001.ts", "",
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"/etc/k.key\",IV=0x00000000000000000000000000000000",
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"k0123456789abcdef.key\",IV=0x0,URI=/etc/k",
                             "#EXT-X-MAP:URI=\"/etc/i0123456789abcdef.mp4\"", "#EXT-X-MAP:URI=\"i0123456789abcdef.mp4\",BYTERANGE=\"1@0\"",
                             "#EXT-X-PROGRAM-DATE-TIME:2020"}) {
        const auto foreign = HlsLocalPlaylist::foreignLine(head + line + "\ns00000001.ts\n#EXT-X-ENDLIST\n");
        ASSERT_TRUE(foreign) << line;
        EXPECT_EQ(*foreign, QString::fromLatin1(line).section(u'\n', 0, 0)) << line;
    }
    EXPECT_FALSE(HlsLocalPlaylist::foreignLine(
        head + "#EXT-X-MAP:URI=\"i0123456789abcdef.mp4\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"k0123456789abcdef.key\",IV=0x"
        + QByteArray(32, 'F') + "\ns00000001.m4s\n#EXT-X-ENDLIST\n"));
}

} // namespace
