#include "download/stream/StreamInfo.h"

#include <gtest/gtest.h>

namespace {

HlsMasterPlaylist masterOf(const QByteArray& text)
{
    const auto p = HlsPlaylist::parse(text, QUrl(QStringLiteral("http://h/m.m3u8")));
    EXPECT_TRUE(p && p->isMaster);
    return p ? p->master : HlsMasterPlaylist{};
}

// Uses the same base URL as masterOf, so rendition URIs resolve exactly as the variant URIs do.
StreamInfo infoOfMaster(const QByteArray& text)
{
    return StreamInfo::fromMaster(masterOf(text), QUrl(QStringLiteral("http://h/m.m3u8")));
}

TEST(StreamInfoTest, QualitiesHighestFirstWithTheirAudio)
{
    StreamInfo info = infoOfMaster(R"(#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="one",URI="a1.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="main",DEFAULT=YES,URI="a2.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,AUDIO="a"
low.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720,AUDIO="a"
high.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=640x360
mid.m3u8
)");
    ASSERT_EQ(info.qualities.size(), 3);
    EXPECT_EQ(info.qualities[0].playlist.path(), QStringLiteral("/high.m3u8"));
    // mid and low are both 640x360, so the tie is broken by bandwidth: 1500000 before 900000. high
    // wins on size alone.
    EXPECT_EQ(info.qualities[1].playlist.path(), QStringLiteral("/mid.m3u8")) << "same size: the higher rate first";
    EXPECT_EQ(info.qualities[2].playlist.path(), QStringLiteral("/low.m3u8"));
    // Group "a" has two renditions, and the one marked DEFAULT=YES is taken although it is listed
    // second.
    EXPECT_EQ(info.qualities[0].audioPlaylist.path(), QStringLiteral("/a2.m3u8")) << "the group's default";
    // mid names no AUDIO group, so it gets no separate audio playlist.
    EXPECT_TRUE(info.qualities[1].audioPlaylist.isEmpty()) << "audio in its own segments";
    // A bandwidth of 900000 is shown as "900 kbps". With no CODECS attribute, the label ends after
    // the rate.
    EXPECT_EQ(info.qualities[2].label(), QStringLiteral("640x360, 900 kbps"));

    // With only a master, the duration is unknown, so there is no estimate.
    EXPECT_EQ(info.estimatedBytes(0), -1) << "duration not known before the media playlist";
    // Two 10 s segments and EXT-X-ENDLIST give a finished stream of 20 s.
    const auto media = HlsPlaylist::parse("#EXTM3U\n#EXTINF:10,\na.ts\n#EXTINF:10,\nb.ts\n#EXT-X-ENDLIST\n", QUrl(QStringLiteral("http://h/a.m3u8")));
    info.addMedia(media->media, QUrl(QStringLiteral("http://h/a.m3u8")));
    EXPECT_FALSE(info.live);
    EXPECT_DOUBLE_EQ(info.duration, 20);
    // The estimate is bandwidth / 8 * duration: 3000000 / 8 = 375000 bytes a second, times 20 =
    // 7500000.
    EXPECT_EQ(info.estimatedBytes(0), 3000000 / 8 * 20);
    // Index 3 is past the three qualities, so the estimate is -1 and nothing is read out of range.
    EXPECT_EQ(info.estimatedBytes(3), -1);
}

// What the box shows of a quality and what it is saved with: codecs by name, the audio
// renditions of its group, its subtitles.
TEST(StreamInfoTest, RenditionsAndCodecsOfAVariant)
{
    const StreamInfo info = infoOfMaster(R"(#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="English",LANGUAGE="en",DEFAULT=YES,URI="en.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="Francais",LANGUAGE="fr",URI="fr.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="b",NAME="other",LANGUAGE="de",URI="de.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="English",LANGUAGE="en",URI="subs/en.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="in the segments",LANGUAGE="es"
#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720,CODECS="avc1.64001f,mp4a.40.2",AUDIO="a",SUBTITLES="s"
hd.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS="hvc1.1.6.L93.B0,ec-3,xyz!"
sd.m3u8
)");
    ASSERT_EQ(info.qualities.size(), 2);
    const StreamQuality& hd = info.qualities[0];
    // A rate of 2500000 is shown as "2.50 Mbps". avc1 maps to H.264 and mp4a.40.2 to AAC.
    EXPECT_EQ(hd.label(), QStringLiteral("1280x720, 2.50 Mbps, H.264/AAC"));
    // hvc1 maps to H.265 and ec-3 to E-AC-3, while "xyz!" matches no known name and adds nothing.
    EXPECT_EQ(info.qualities[1].label(), QStringLiteral("640x360, 800 kbps, H.265/E-AC-3")) << "an odd codec name left out";
    // The German rendition is in group "b", which hd does not name, so it is not listed.
    EXPECT_EQ(hd.audioLanguages(), (QStringList{"en", "fr"})) << "its own group only";
    const struct {
        const char* language;
        const char* playlist;
    } audio[] = {{"", "/en.m3u8"}, {"fr", "/fr.m3u8"}, {"FR", "/fr.m3u8"}, {"de", "/en.m3u8"}};
    for (const auto& c : audio)
        EXPECT_EQ(hd.audioFor(QString::fromLatin1(c.language)).path(), QString::fromLatin1(c.playlist)) << c.language;
    // The Spanish rendition has no URI, so it is dropped from the quality's subtitle list.
    ASSERT_EQ(hd.subtitles.size(), 1) << "a rendition without its own playlist is in the segments";
    EXPECT_EQ(hd.subtitles[0].language, QStringLiteral("en"));
    EXPECT_EQ(hd.subtitles[0].playlist.path(), QStringLiteral("/subs/en.m3u8"));
    EXPECT_TRUE(info.qualities[1].subtitles.isEmpty());
    // sd names no AUDIO group, so any language gives an empty URL.
    EXPECT_TRUE(info.qualities[1].audioFor(QStringLiteral("fr")).isEmpty()) << "audio in its own segments";
}

// Figures from the web past what an int or a size holds: still ordered, no estimate.
TEST(StreamInfoTest, HugeFiguresKeepTheirOrderAndGiveNoEstimate)
{
    // The rate 9000000000000000000 still fits a signed 64-bit value, but bandwidth / 8 * 20 would
    // be 2.25e19, which does not.
    StreamInfo info = infoOfMaster(R"(#EXTM3U
#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360
low.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=9000000000000000000,RESOLUTION=65536x65536
huge.m3u8
)");
    ASSERT_EQ(info.qualities.size(), 2);
    // The huge variant still sorts first, so it is not dropped or wrapped to a small number.
    EXPECT_EQ(info.qualities[0].playlist.path(), QStringLiteral("/huge.m3u8"));
    // The duration is set directly here, in place of adding a media playlist.
    info.duration = 20;
    // An estimate that cannot be held gives -1 rather than a wrapped number.
    EXPECT_EQ(info.estimatedBytes(0), -1);
    // 900000 / 8 * 20 = 2250000 bytes.
    EXPECT_EQ(info.estimatedBytes(1), 900000 / 8 * 20);
}

TEST(StreamInfoTest, TheAdFilterUsesTheRealDuration)
{
    // The minimum passed below is 8 s. The case at exactly 8 s fails, so a stream must be longer
    // than the minimum. A live recording with duration -1 passes with the filter on.
    const struct {
        const char* name;
        double duration;
        bool live;
        bool adFilter;
        bool passes;
    } cases[] = {
        {"long enough", 9, false, true, true},
        {"as short as the minimum", 8, false, true, false},
        {"a short advertisement", 5, false, true, false},
        {"a short one with the filter off", 5, false, false, true},
        {"a recording", -1, true, true, true},
    };
    for (const auto& c : cases) {
        StreamInfo info;
        info.duration = c.duration;
        info.live = c.live;
        EXPECT_EQ(info.passesAdFilter(c.adFilter, 8), c.passes) << c.name;
    }
}

// What a player fetches beside the master on its own: every variant, rendition and I-frame
// playlist, and a DASH representation kept whole in one file; never a template's folder.
TEST(StreamInfoTest, PartsAreEveryAddressAPlayerFetchesBesideTheMaster)
{
    // Parts should take every URI a player fetches: audio, subtitles, the VIDEO rendition, the
    // variant and the I-frame playlist.
    const StreamInfo hls = infoOfMaster(R"(#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="en",DEFAULT=YES,URI="audio/en.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="muxed"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="en",URI="subs/en.m3u8"
#EXT-X-MEDIA:TYPE=VIDEO,GROUP-ID="v",NAME="angle",URI="angle/index.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,AUDIO="a",SUBTITLES="s"
low.m3u8
#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI="iframes.m3u8"
#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000
)");
    QStringList paths;
    for (const QUrl& part : hls.parts)
        paths << part.path();
    // The paths are sorted because the test does not depend on the order parts are collected in.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/angle/index.m3u8", "/audio/en.m3u8", "/iframes.m3u8", "/low.m3u8", "/subs/en.m3u8"}));
    EXPECT_EQ(hls.qualities.size(), 1) << "an I-frame playlist is no quality";

    // Two representations are kept whole in one file with SegmentBase, and a third set is built
    // from a SegmentTemplate.
    const auto dash = DashManifest::parse(R"(<MPD mediaPresentationDuration="PT4S"><Period>
<AdaptationSet contentType="video"><Representation id="v" bandwidth="1" width="2" height="2"><BaseURL>v.mp4</BaseURL>
<SegmentBase indexRange="0-9"/></Representation></AdaptationSet>
<AdaptationSet contentType="audio"><Representation id="a" bandwidth="1"><BaseURL>https://cdn.example/a.mp4</BaseURL>
<SegmentBase indexRange="0-9"/></Representation></AdaptationSet>
<AdaptationSet contentType="video"><SegmentTemplate media="t/$Number$.m4s" duration="2"/>
<Representation id="t" bandwidth="1"/></AdaptationSet>
</Period></MPD>)",
                                          QUrl(QStringLiteral("http://h/show/m.mpd")));
    ASSERT_TRUE(dash);
    const StreamInfo info = StreamInfo::fromDash(*dash, QUrl(QStringLiteral("http://h/show/m.mpd")));
    EXPECT_EQ(info.parts, (QList<QUrl>{QUrl(QStringLiteral("http://h/show/v.mp4")), QUrl(QStringLiteral("https://cdn.example/a.mp4"))}));
}

} // namespace
