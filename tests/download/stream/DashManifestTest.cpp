#include "download/stream/DashManifest.h"
#include "download/stream/StreamInfo.h"
#include "download/stream/StreamOffer.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Worked values: PT1H2M3.5S is 3600 + 120 + 3.5 = 3723.5 and P1DT1S is 86400 + 1 = 86401. The
// refused forms lack the leading P, have a non-number, are a bare P, have a number without a unit,
// or put days after T.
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
        // The result is optional-like, so it is tested as a bool for refusals, and value_or(-1)
        // makes a wrong refusal fail the equality check.
        const auto d = DashManifest::parseDuration(QString::fromLatin1(c.text));
        if (c.seconds < 0)
            EXPECT_FALSE(d) << c.text;
        else
            EXPECT_DOUBLE_EQ(d.value_or(-1), c.seconds) << c.text;
    }
}

// Shared by several tests, some of which copy it and edit attributes with replace. The video set
// carries mimeType for representations that lack one. The audio representations carry their own.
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
    // The duration comes from mediaPresentationDuration PT6.0S.
    EXPECT_DOUBLE_EQ(m->duration, 6.0);
    ASSERT_EQ(m->video.size(), 2);
    EXPECT_EQ(m->video[1].id, QStringLiteral("v1"));
    EXPECT_EQ(m->video[1].height, 720);
    // v0 has no mimeType of its own, so it takes the one from its AdaptationSet.
    EXPECT_EQ(m->video[0].mimeType, QStringLiteral("video/mp4")) << "the set's type";
    ASSERT_EQ(m->audio.size(), 2);
    EXPECT_EQ(m->audio[1].bandwidth, 128000);

    // The offer: highest first, the best audio with every video, size from the duration.
    const StreamInfo info = StreamInfo::fromDash(*m, QUrl(QStringLiteral("http://h/m.mpd")));
    // There is one quality per video representation.
    ASSERT_EQ(info.qualities.size(), 2);
    // Qualities are ordered highest first, so quality 0 points at v1, which is index 1 in
    // m->video.
    EXPECT_EQ(info.qualities[0].dashVideo, 1);
    // a1, the 128000 audio, is the best audio and is paired with every video.
    EXPECT_EQ(info.qualities[0].dashAudio, 1);
    // The bandwidth is the video plus audio sum: 2400000 + 128000 = 2528000.
    EXPECT_EQ(info.qualities[0].bandwidth, 2528000);
    // 2528000 bit/s shows as 2.53 Mbps, and the avc1 and mp4a.40.2 codecs show as H.264/AAC.
    EXPECT_EQ(info.qualities[0].label(), QStringLiteral("1280x720, 2.53 Mbps, H.264/AAC"));
    // The size is bandwidth / 8 times the duration: 316000 * 6 = 1896000 bytes.
    EXPECT_EQ(info.estimatedBytes(0), 2528000 / 8 * 6);
}

// Audio in several languages: every quality offers each language's best audio, the best of
// all by default; the set's codecs and language hold for its representations.
TEST(DashManifestTest, AudioLanguagesOfTheOffer)
{
    const auto m = DashManifest::parse(R"(<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT6.0S">
  <Period>
    <AdaptationSet contentType="video" mimeType="video/mp4" codecs="avc1.64001f">
      <Representation id="v" bandwidth="800000" width="640" height="360"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio" mimeType="audio/mp4" lang="fr" codecs="mp4a.40.2">
      <Representation id="fr-low" bandwidth="64000"/>
      <Representation id="fr-high" bandwidth="96000"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio" mimeType="audio/mp4" lang="en">
      <Representation id="en" bandwidth="128000" codecs="ec-3"/>
      <Representation id="de" bandwidth="32000" lang="de" codecs="opus"/>
    </AdaptationSet>
  </Period>
</MPD>)");
    ASSERT_TRUE(m);
    // The four audio representations from both sets are kept in document order: fr-low, fr-high,
    // en, de.
    ASSERT_EQ(m->audio.size(), 4);
    EXPECT_EQ(m->audio[1].language, QStringLiteral("fr"));
    EXPECT_EQ(m->audio[1].codecs, QStringLiteral("mp4a.40.2")) << "the set's";
    // The representation's own lang overrides its set's lang of en.
    EXPECT_EQ(m->audio[3].language, QStringLiteral("de")) << "its own";
    const StreamInfo info = StreamInfo::fromDash(*m, QUrl(QStringLiteral("http://h/m.mpd")));
    // There is a single video representation, so there is a single quality whatever the number of
    // audio languages.
    ASSERT_EQ(info.qualities.size(), 1);
    const StreamQuality& q = info.qualities[0];
    // Languages appear in order of first appearance, one entry each even though fr has two
    // representations.
    EXPECT_EQ(q.audioLanguages(), (QStringList{"fr", "en", "de"}));
    // 800000 + 128000 = 928000 is under a million, so it is shown in kbps. The audio codec is that
    // of en, the best audio, whose ec-3 shows as E-AC-3.
    EXPECT_EQ(q.label(), QStringLiteral("640x360, 928 kbps, H.264/E-AC-3"));
    const struct {
        const char* language;
        int audio;
    } cases[] = {{"", 2}, {"fr", 1}, {"EN", 2}, {"de", 3}, {"it", 2}};
    // Traced: an empty language gives the best of all, en at index 2. fr picks fr-high (96000
    // beats 64000) at index 1. EN matches en regardless of case. it is absent and falls back to
    // index 2.
    for (const auto& c : cases)
        EXPECT_EQ(q.dashAudioFor(QString::fromLatin1(c.language)), c.audio) << c.language;
    // This is the audio choice for quality 0, as offered to the user.
    const StreamOffer::AudioChoice choice = StreamOffer::audioChoice(info, 0);
    EXPECT_EQ(choice.labels, (QStringList{"French (fr)", "English (en)", "German (de)"}));
    // chosen is a position in labels, so 1 means English, whose 128000 audio is the highest.
    EXPECT_EQ(choice.chosen, 1) << "the best audio of all";
}

TEST(DashManifestTest, LiveProtectedAndForeign)
{
    QByteArray live = Manifest;
    // Only the type attribute changes; the duration attribute stays in the text.
    live.replace("type=\"static\"", "type=\"dynamic\"");
    const auto l = DashManifest::parse(live);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->dynamic);
    EXPECT_TRUE(StreamInfo::fromDash(*l, {}).live);
    // The estimate is -1 even though mediaPresentationDuration is still present, because the
    // manifest is dynamic.
    EXPECT_EQ(StreamInfo::fromDash(*l, {}).estimatedBytes(0), -1) << "no size for a recording";

    QByteArray drm = Manifest;
    // A ContentProtection element placed in the audio set, not on the MPD root, is enough to mark
    // the whole manifest protected.
    drm.replace("<Representation id=\"a0\"",
                "<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>"
                "<Representation id=\"a0\"");
    const auto d = DashManifest::parse(drm);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isProtected);

    // A well-formed document whose root is not an MPD is refused.
    EXPECT_FALSE(DashManifest::parse("<html><body>MPD</body></html>"));
    // Truncated XML with unclosed elements is refused.
    EXPECT_FALSE(DashManifest::parse("<MPD><Period>"));
}

// The addressing forms: what segments each gives, read against the manifest's address.
const QUrl Address(QStringLiteral("http://h/m/stream.mpd"));

// "<address without http://h/>[@offset+length] <seconds>" per segment, the init sections first.
QStringList describe(const HlsMediaPlaylist& p)
{
    const auto where = [](const QUrl& uri, const HlsByteRange& range) {
        QString text = uri.toString().remove(QRegularExpression(QStringLiteral("^http://h/")));
        if (range.isSet())
            text += QStringLiteral("@%1+%2").arg(range.offset).arg(range.length);
        return text;
    };
    // All init sections are listed before any segment, matching the expected lists in the tests
    // below.
    QStringList out;
    for (const HlsSection& s : p.sections)
        out << QStringLiteral("init ") + where(s.uri, s.range);
    // QString::number prints 2 rather than 2.0 and 2.5 as is, which the expected strings rely on.
    for (const HlsSegment& s : p.segments)
        out << where(s.uri, s.range) + QLatin1Char(' ') + QString::number(s.duration);
    return out;
}

// The helper wraps the given periods in an MPD root with the DASH namespace. The default
// attributes make a static five-second presentation, which decides segment counts when no period
// duration is given.
QByteArray mpd(const QByteArray& periods, const QByteArray& attributes = R"(type="static" mediaPresentationDuration="PT5S")")
{
    return R"(<?xml version="1.0"?><MPD xmlns="urn:mpeg:dash:schema:mpd:2011" )" + attributes + ">" + periods + "</MPD>";
}

// One period with one video set holding `set` (segment information and representations).
QByteArray videoSet(const QByteArray& set, const QByteArray& periodAttributes = {})
{
    // With no period attributes this yields "<Period >", which is still valid XML.
    return "<Period " + periodAttributes + R"(><AdaptationSet mimeType="video/mp4">)" + set + "</AdaptationSet></Period>";
}

// Worked cases: 2000/1000 gives 2 s segments, so 5 s needs 3 of them, numbered from the
// representation's startNumber 5 and padded by %05d. t=100 d=10 r=2 at timescale 10 gives three 1
// s segments, then an S without t continues at 130 with 0.5 s. mediaRange 200-349 is inclusive, so
// its length is 150. SegmentBase yields the whole file as one 5 s segment. BaseURLs join from MPD
// to Representation, $$ becomes one $, and $Bandwidth$ becomes 800.
TEST(DashManifestTest, AddressingForms)
{
    const struct {
        const char* name;
        QByteArray text;
        QStringList segments;
    } cases[] = {
        {"template with numbers, widths and inheritance from the set",
         mpd(videoSet(R"(<SegmentTemplate timescale="1000" duration="2000" initialization="$RepresentationID$/init.mp4"
                          media="$RepresentationID$/$Number%05d$.m4s"/>
                          <Representation id="v1" bandwidth="1"><SegmentTemplate startNumber="5"/></Representation>)")),
         {"init m/v1/init.mp4", "m/v1/00005.m4s 2", "m/v1/00006.m4s 2", "m/v1/00007.m4s 2"}},
        {"template from the period, $Time$ from a timeline with repeats",
         mpd(R"(<Period><SegmentTemplate timescale="10" media="t$Time$.m4s"><SegmentTimeline>
                  <S t="100" d="10" r="2"/><S d="5"/></SegmentTimeline></SegmentTemplate>
                  <AdaptationSet contentType="video"><Representation id="v"/></AdaptationSet></Period>)"),
         {"m/t100.m4s 1", "m/t110.m4s 1", "m/t120.m4s 1", "m/t130.m4s 0.5"}},
        {"an open repeat runs to the next entry",
         mpd(videoSet(R"(<Representation id="v"><SegmentTemplate media="$Number$-$Time$" startNumber="0">
                          <SegmentTimeline><S t="0" d="2" r="-1"/><S t="6" d="1"/></SegmentTimeline>
                          </SegmentTemplate></Representation>)")),
         {"m/0-0 2", "m/1-2 2", "m/2-4 2", "m/3-6 1"}},
        {"an open repeat runs to the period's end",
         mpd(videoSet(R"(<Representation id="v"><SegmentTemplate media="$Number$.m4s" presentationTimeOffset="10">
                          <SegmentTimeline><S t="10" d="1" r="-1"/></SegmentTimeline></SegmentTemplate>
                          </Representation>)", R"(duration="PT3S")")),
         {"m/1.m4s 1", "m/2.m4s 1", "m/3.m4s 1"}},
        {"a list of byte ranges in one file",
         mpd(videoSet(R"(<Representation id="v"><BaseURL>f.mp4</BaseURL>
                          <SegmentList timescale="1000" duration="2500"><Initialization range="0-99"/>
                          <SegmentURL mediaRange="100-199"/><SegmentURL mediaRange="200-349"/></SegmentList>
                          </Representation>)")),
         {"init m/f.mp4@0+100", "m/f.mp4@100+100 2.5", "m/f.mp4@200+150 2.5"}},
        {"a list of addresses with its own init file",
         mpd(videoSet(R"(<SegmentList duration="1"><Initialization sourceURL="i.mp4"/>
                          <SegmentURL media="a.m4s"/><SegmentURL media="../b.m4s"/></SegmentList>
                          <Representation id="v"/>)")),
         {"init m/i.mp4", "m/a.m4s 1", "b.m4s 1"}},
        {"on demand: the base resource whole",
         mpd(videoSet(R"(<Representation id="v"><BaseURL>v.mp4</BaseURL>
                          <SegmentBase indexRange="800-900"><Initialization range="0-799"/></SegmentBase>
                          </Representation>)")),
         {"m/v.mp4 5"}},
        {"BaseURL at every level, in order, $Bandwidth$ and $$",
         mpd("<BaseURL>http://cdn.example/root/</BaseURL><Period><BaseURL>p/</BaseURL>"
             R"(<AdaptationSet mimeType="video/mp4"><BaseURL>s/</BaseURL><Representation id="v" bandwidth="800">)"
             R"(<BaseURL>r/</BaseURL><SegmentTemplate media="b$Bandwidth$$$$Number$" duration="5"/>)"
             "</Representation></AdaptationSet></Period>"),
         {"http://cdn.example/root/p/s/r/b800$1 5"}},
    };
    for (const auto& c : cases) {
        const auto m = DashManifest::parse(c.text, Address);
        ASSERT_TRUE(m) << c.name;
        // This asks for the first video representation. The null time is fine because every case
        // is static.
        const auto s = m->segmentsOf(DashManifest::Video, 0, {});
        EXPECT_TRUE(s.problem.isEmpty()) << c.name << ": " << s.problem.toStdString();
        EXPECT_EQ(describe(s.playlist), c.segments) << c.name << ": " << describe(s.playlist).join(", ").toStdString();
        // A static manifest gives a finished playlist.
        EXPECT_TRUE(s.playlist.endList) << c.name;
    }
}

// Whatever a manifest says, no address but http and https, no endless or huge counts, no
// overflow and no negative lengths: each is refused with a reason.
TEST(DashManifestTest, HostileAddressingIsRefused)
{
    // Every case uses the representation id "file:", so $RepresentationID$ expands to an address
    // with a scheme. Overflow cases traced: t near the signed 64-bit maximum plus 3 * 1000 passes
    // it. startNumber max-1 over a ten-second period passes it. A range ending at the maximum
    // overflows its length of end - start + 1. At timescale 1e9, d=1 means 1 ns segments, so ten
    // seconds holds 1e10 of them, over the 200000 limit.
    const struct {
        const char* name;
        QByteArray representation;
        const char* problem;
    } cases[] = {
        {"a local file", R"(<SegmentList duration="1"><SegmentURL media="file:///tmp/secret"/></SegmentList>)",
         "unsupported scheme"},
        {"a local base", R"(<BaseURL>file:///home/</BaseURL><SegmentBase/>)", "unsupported scheme"},
        {"a data init", R"(<SegmentTemplate initialization="data:,x" media="$Number$" duration="1"/>)", "unsupported scheme"},
        {"an identifier that is a scheme", R"(<SegmentTemplate media="$RepresentationID$/x" duration="1"/>)",
         "unsupported scheme"},
        {"a trillion repeats", R"(<SegmentTemplate media="$Number$"><SegmentTimeline><S d="1" r="1000000000000"/>)"
                               "</SegmentTimeline></SegmentTemplate>", "more than 200000"},
        {"an open repeat of tiny segments", R"(<SegmentTemplate media="$Number$" timescale="1000000000">)"
                                            R"(<SegmentTimeline><S d="1" r="-1"/></SegmentTimeline></SegmentTemplate>)",
         "more than 200000"},
        {"tiny fixed segments", R"(<SegmentTemplate media="$Number$" timescale="1000000000" duration="1"/>)",
         "more than 200000"},
        {"times past the largest number", R"(<SegmentTemplate media="$Time$"><SegmentTimeline>)"
                                          R"(<S t="9223372036854775000" d="1000" r="3"/></SegmentTimeline></SegmentTemplate>)",
         "out of range"},
        {"numbers past the largest number", R"(<SegmentTemplate media="$Number$" duration="1" startNumber="9223372036854775806"/>)",
         "out of range"},
        {"a negative length", R"(<SegmentTemplate media="$Number$"><SegmentTimeline><S d="-5"/></SegmentTimeline></SegmentTemplate>)",
         "without a length"},
        {"a negative duration", R"(<SegmentTemplate media="$Number$" duration="-2"/>)", "negative"},
        {"a zero timescale", R"(<SegmentTemplate media="$Number$" duration="1" timescale="0"/>)", "timescale"},
        {"a huge width", R"(<SegmentTemplate media="$Number%0999999999d$" duration="1"/>)", "bad template"},
        {"an unknown identifier", R"(<SegmentTemplate media="$Nmber$" duration="1"/>)", "bad template"},
        {"an unclosed identifier", R"(<SegmentTemplate media="a$Number" duration="1"/>)", "bad template"},
        {"a range backwards", R"(<SegmentList><SegmentURL mediaRange="500-20"/></SegmentList>)", "bad byte range"},
        {"a range to the largest number",
         R"(<SegmentList><SegmentURL mediaRange="0-9223372036854775807"/></SegmentList>)", "bad byte range"},
    };
    for (const auto& c : cases) {
        // No duration anywhere: only the case's own numbers decide.
        const QByteArray text = mpd(videoSet(R"(<Representation id="file:">)" + c.representation + "</Representation>",
                                             R"(duration="PT10S")"),
                                    R"(type="static")");
        const auto m = DashManifest::parse(text, Address);
        ASSERT_TRUE(m) << c.name;
        const auto s = m->segmentsOf(DashManifest::Video, 0, {});
        // Only a fragment of the reason is checked, so wording around it may vary.
        EXPECT_TRUE(s.problem.contains(QLatin1String(c.problem))) << c.name << ": " << s.problem.toStdString();
    }
}

// Live: a duration template gives what has ended by now within the time shift depth; a
// segment keeps its sequence number (its start in milliseconds) from one reading to the next.
TEST(DashManifestTest, LiveSegmentsFromTheClock)
{
    // This is the same instant as availabilityStartTime below, so each case's now is seconds after
    // availability start.
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
    // The period starts 10 s after availability, with 2 s segments (no timescale) numbered from 1.
    const QByteArray body = videoSet(R"(<Representation id="v"><SegmentTemplate media="$Number$.m4s" duration="2"
                                         startNumber="1"/></Representation>)", R"(start="PT10S")");
    // Traced for 110.5: that is 100.5 s into the period, so 50 segments have ended (1..50). A 10 s
    // depth keeps the last 5, 46..50, and 46 starts at 90 + 10 = 100 s, giving 100000. At 112.5 it
    // is 47..51 from 102 s. At 5 the period has not begun. With no depth the last 30 s keep 15
    // segments, 36..50, from 80 s.
    const struct {
        const char* name;
        QByteArray depth;
        double now;
        QStringList names;
        qint64 firstSequence;
    } cases[] = {
        {"ten seconds back", R"(timeShiftBufferDepth="PT10S")", 110.5, {"46", "47", "48", "49", "50"}, 100000},
        {"two seconds later", R"(timeShiftBufferDepth="PT10S")", 112.5, {"47", "48", "49", "50", "51"}, 102000},
        {"not begun", R"(timeShiftBufferDepth="PT10S")", 5, {}, 0},
        {"no depth: the last half minute", "", 110.5,
         {"36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50"}, 80000},
    };
    for (const auto& c : cases) {
        const auto m = DashManifest::parse(
            mpd(body, R"(type="dynamic" availabilityStartTime="2026-01-01T00:00:00Z" )" + c.depth), Address);
        ASSERT_TRUE(m) << c.name;
        EXPECT_TRUE(m->dynamic);
        // now is turned into milliseconds after start; fractions of a millisecond are dropped.
        const auto s = m->segmentsOf(DashManifest::Video, 0, start.addMSecs(qint64(c.now * 1000)));
        EXPECT_TRUE(s.problem.isEmpty()) << c.name << ": " << s.problem.toStdString();
        // A dynamic manifest never ends its playlist, since later readings may add segments.
        EXPECT_FALSE(s.playlist.endList);
        QStringList names;
        // completeBaseName drops ".m4s", leaving the $Number$ value.
        for (const HlsSegment& seg : s.playlist.segments)
            names << QFileInfo(seg.uri.path()).completeBaseName();
        EXPECT_EQ(names, c.names) << c.name << ": " << names.join(' ').toStdString();
        // Only checked when segments exist; the not-begun case expects none and its 0 is unused.
        if (!s.playlist.segments.isEmpty()) {
            EXPECT_EQ(s.playlist.segments.first().sequence, c.firstSequence) << c.name;
        }
    }

    // A timeline's open repeat ends at now; its segments keep the same numbers.
    const auto t = DashManifest::parse(
        mpd(videoSet(R"(<Representation id="v"><SegmentTemplate media="$Time$" timescale="10"><SegmentTimeline>
                         <S t="20" d="20" r="-1"/></SegmentTimeline></SegmentTemplate></Representation>)"),
            R"(type="dynamic" availabilityStartTime="2026-01-01T00:00:00Z" minimumUpdatePeriod="PT2S")"),
        Address);
    ASSERT_TRUE(t);
    // minimumUpdatePeriod PT2S is read as 2 seconds.
    EXPECT_DOUBLE_EQ(t->updatePeriod, 2);
    // At timescale 10, t=20 d=20 gives 2 s segments at 2–4, 4–6 and 6–8. The one from 8 to 10 has
    // not ended at 8.5 s, so three are listed.
    const auto s = t->segmentsOf(DashManifest::Video, 0, start.addMSecs(8500));
    EXPECT_EQ(describe(s.playlist), QStringList({"m/20 2", "m/40 2", "m/60 2"}));
    ASSERT_EQ(s.playlist.segments.size(), 3);
    // The second segment starts at 40/10 = 4 s, so its sequence is 4000 ms.
    EXPECT_EQ(s.playlist.segments[1].sequence, 4000);

    // A segment that starts before the presentation is left out.
    const auto early = DashManifest::parse(
        mpd(videoSet(R"(<Representation id="v"><SegmentTemplate media="$Time$" timescale="10" presentationTimeOffset="40">
                         <SegmentTimeline><S t="20" d="20" r="-1"/></SegmentTimeline></SegmentTemplate></Representation>)"),
            R"(type="dynamic" availabilityStartTime="2026-01-01T00:00:00Z")"),
        Address);
    ASSERT_TRUE(early);
    // presentationTimeOffset 40 puts time 40 at the presentation's start. t=20 would begin at -2 s
    // and is dropped. 40, 60, 80 and 100 end by 8 s, while 120 would end at 10 s.
    const auto e = early->segmentsOf(DashManifest::Video, 0, start.addMSecs(8500));
    EXPECT_EQ(describe(e.playlist), QStringList({"m/40 2", "m/60 2", "m/80 2", "m/100 2"}));
    // The first kept segment starts at presentation time 0, so the media sequence is 0.
    EXPECT_EQ(e.playlist.mediaSequence, 0);
}

// Periods are taken in order: in a later one the representation with the same id, else the
// one in the same place; the offer lists the first period's.
TEST(DashManifestTest, PeriodsInOrder)
{
    // The first period lasts 2 s with representations lo and hi. The second runs from 2 s to the 3
    // s total and has x, y and lo.
    const QByteArray text = mpd(
        R"(<Period duration="PT2S"><AdaptationSet mimeType="video/mp4">
             <SegmentTemplate media="a-$RepresentationID$-$Number$" initialization="a-$RepresentationID$" duration="1"/>
             <Representation id="lo" height="180"/><Representation id="hi" height="360"/></AdaptationSet></Period>
           <Period><AdaptationSet mimeType="video/mp4">
             <SegmentTemplate media="b-$RepresentationID$-$Number$" initialization="b-$RepresentationID$" duration="1"/>
             <Representation id="x"/><Representation id="y"/><Representation id="lo"/></AdaptationSet></Period>)",
        R"(type="static" mediaPresentationDuration="PT3S")");
    const auto m = DashManifest::parse(text, Address);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->periods.size(), 2);
    // The second period's start is the first period's start 0 plus its duration of 2.
    EXPECT_DOUBLE_EQ(m->periods[1].start, 2);
    // The offer lists only the first period's representations.
    ASSERT_EQ(m->video.size(), 2);
    EXPECT_EQ(m->video[1].height, 360);
    // lo continues into the second period by matching id. It gets two 1 s segments there, then one
    // for the remaining second, each period adding its own init section.
    EXPECT_EQ(describe(m->segmentsOf(DashManifest::Video, 0, {}).playlist),
              QStringList({"init m/a-lo", "init m/b-lo", "m/a-lo-1 1", "m/a-lo-2 1", "m/b-lo-1 1"}));
    // No hi exists in the second period, so the representation in the same place, index 1, is
    // taken: y.
    const auto hi = m->segmentsOf(DashManifest::Video, 1, {});
    EXPECT_EQ(describe(hi.playlist), QStringList({"init m/a-hi", "init m/b-y", "m/a-hi-1 1", "m/a-hi-2 1", "m/b-y-1 1"}));
    QList<qint64> sequences;
    for (const HlsSegment& s : hi.playlist.segments)
        sequences << s.sequence;
    // Sequence numbers keep counting across the period boundary instead of restarting.
    EXPECT_EQ(sequences, QList<qint64>({0, 1, 2}));
    // The third segment belongs to the second init section, b-y.
    EXPECT_EQ(hi.playlist.segments[2].section, 1);
    // No audio set exists in any period, so asking for audio returns a problem rather than an
    // empty playlist.
    EXPECT_FALSE(m->segmentsOf(DashManifest::Audio, 0, {}).problem.isEmpty()) << "no audio";
}

} // namespace
