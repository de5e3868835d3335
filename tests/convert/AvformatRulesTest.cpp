#include "AvformatRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using avformat::RecordSplitter;
using avformat::rewriteProgressRecord;
using avformat::translateArguments;
using Words = std::vector<std::string>;

TEST(AvformatArguments, TranslatesWhatTodaysFfmpegNoLongerKnows)
{
    struct Case {
        const char* what;
        Words given;
        bool hasAmr;
        Words expected;
    };
    const Case cases[] = {
        {"libfaac becomes aac", {"-acodec", "libfaac"}, true, {"-acodec", "aac"}},
        {"libamr_nb with the encoder", {"-acodec", "libamr_nb"}, true, {"-acodec", "libopencore_amrnb"}},
        {"libamr_nb without it", {"-acodec", "libamr_nb"}, false, {"-acodec", "aac"}},
        {"-f aac becomes adts", {"-y", "-f", "aac", "-acodec", "libfaac"}, true, {"-y", "-f", "adts", "-acodec", "aac"}},
        {"-deinterlace becomes a filter", {"-deinterlace", "-acodec", "mp2"}, true, {"-vf", "yadif", "-acodec", "mp2"}},
        {"-sameq is dropped", {"-y", "-sameq", "-ab", "128k"}, true, {"-y", "-ab", "128k"}},
        {"other values pass", {"-f", "mp3", "-vcodec", "mpeg4", "-vtag", "divx"}, true,
         {"-f", "mp3", "-vcodec", "mpeg4", "-vtag", "divx"}},
        {"file names are never options", {"-i", "-sameq", "-acodec", "libfaac", "/out/libfaac"}, true,
         {"-i", "-sameq", "-acodec", "aac", "/out/libfaac"}},
        {"a video codec named like the audio one stays", {"-vcodec", "libfaac"}, true, {"-vcodec", "libfaac"}},
        {"a stream's join of local playlists passes",
         {"-allowed_extensions", "ts,m4s,mp4,key", "-protocol_whitelist", "file,crypto", "-i", "/t/a.parts/v/local.m3u8",
          "-map", "0:v?", "-map", "0:a?", "-c", "copy", "/t/a.joining.mp4"},
         true,
         {"-allowed_extensions", "ts,m4s,mp4,key", "-protocol_whitelist", "file,crypto", "-i", "/t/a.parts/v/local.m3u8",
          "-map", "0:v?", "-map", "0:a?", "-c", "copy", "/t/a.joining.mp4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateArguments(c.given, c.hasAmr), c.expected) << c.what;
}

TEST(AvformatArguments, AsksForTheAmrEncoderOnlyWhenUsed)
{
    EXPECT_TRUE(avformat::wantsAmrEncoder({"-i", "a", "-acodec", "libamr_nb", "b"}));
    EXPECT_FALSE(avformat::wantsAmrEncoder({"-i", "libamr_nb", "-acodec", "aac", "b"}));
}

TEST(AvformatProgress, PositionsBecomeSecondsWithTwoDecimals)
{
    const std::pair<std::string, std::string> cases[] = {
        {"frame=  10 size=  1kB time=00:01:02.50 bitrate= 1.0kbits/s\r",
         "frame=  10 size=  1kB time=62.50 bitrate= 1.0kbits/s\r"},
        {"time=00:00:00.00\r", "time=0.00\r"},
        {"time=01:00:00.07 x", "time=3600.07 x"},
        {"time=123:00:00.00", "time=442800.00"},
        {"time=00:00:01.5", "time=1.50"},
        {"time=-00:00:00.04 speed", "time=-0.04 speed"},
        {"time=N/A bitrate=N/A\r", "time=N/A bitrate=N/A\r"},
        {"time=62.50 already seconds", "time=62.50 already seconds"},
        {"time=00:01 cut short", "time=00:01 cut short"},
        {"  Duration: 00:01:02.50, start: 0.000000\n", "  Duration: 00:01:02.50, start: 0.000000\n"},
        {"a time=00:00:01.00 b time=00:00:02.00", "a time=1.00 b time=2.00"},
    };
    for (const auto& [record, expected] : cases)
        EXPECT_EQ(rewriteProgressRecord(record), expected) << record;
}

TEST(AvformatRecords, EachRecordEndsAtItsCrOrLf)
{
    RecordSplitter splitter;
    EXPECT_TRUE(splitter.feed("frame=1 time=00:0").empty());
    EXPECT_EQ(splitter.feed("0:01.00\rframe=2\r"), (Words{"frame=1 time=00:00:01.00\r", "frame=2\r"}));
    EXPECT_EQ(splitter.feed("line one\r\nline two\nrest"), (Words{"line one\r\n", "line two\n"}));
    EXPECT_EQ(splitter.finish(), "rest");
    EXPECT_EQ(splitter.finish(), "");
}

TEST(AvformatRecords, ALongTextWithoutAnEndIsPassedOn)
{
    RecordSplitter splitter;
    const std::string longText(RecordSplitter::MaxPending + 1, 'x');
    EXPECT_EQ(splitter.feed(longText), Words{longText});
    EXPECT_EQ(splitter.finish(), "");
}
