#include "download/stream/WebVttJoin.h"

#include <gtest/gtest.h>

namespace {

TEST(WebVttJoinTest, SegmentsBecomeOneFile)
{
    const struct {
        const char* name;
        QList<QByteArray> segments;
        QByteArray joined;
    } cases[] = {
        {"headers and timestamp maps go, cues stay in order",
         {"WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\n00:00.500 --> 00:01.000\nOne\n",
          "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\n", "WEBVTT\n\n00:02.000 --> 00:03.000\nTwo\nlines\n"},
         "WEBVTT\n\n00:00.500 --> 00:01.000\nOne\n\n00:02.000 --> 00:03.000\nTwo\nlines\n\n"},
        {"a cue across a boundary is kept once",
         {"WEBVTT\n\n1\n00:00.500 --> 00:02.500\nLong\n", "WEBVTT\n\n1\n00:00.500 --> 00:02.500\nLong\n\n00:03.000 --> 00:04.000\nNext\n"},
         "WEBVTT\n\n1\n00:00.500 --> 00:02.500\nLong\n\n00:03.000 --> 00:04.000\nNext\n\n"},
        {"byte order marks, CR LF and blank runs",
         {"\xEF\xBB\xBFWEBVTT\r\n\r\n\r\n00:00.000 --> 00:01.000\r\nA\r\n", "\xEF\xBB\xBFWEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nB"},
         "WEBVTT\n\n00:00.000 --> 00:01.000\nA\n\n00:01.000 --> 00:02.000\nB\n\n"},
        {"a style before the first cue stays, a later one goes",
         {"WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:00.000 --> 00:01.000\nA\n",
          "WEBVTT\n\nSTYLE\n::cue { color: blue }\n\n00:01.000 --> 00:02.000\nB\n"},
         "WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:00.000 --> 00:01.000\nA\n\n00:01.000 --> 00:02.000\nB\n\n"},
        {"no segments", {}, "WEBVTT\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebVttJoin::join(c.segments), c.joined) << c.name;
}

} // namespace
