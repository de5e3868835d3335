#include "download/stream/StreamRequest.h"

#include <gtest/gtest.h>

namespace {

// Header values come from the browser: none may start a header line of its own.
TEST(StreamRequestTest, OnlyTheTravellingHeadersAndNoLineBreaks)
{
    const StreamHeaders given{{"Cookie", "a=1"},
                              {"Referer", "http://page/\r\nX-Evil: 1"},
                              {"user-agent", "UA/1"},
                              {"Authorization", "Basic eA=="},
                              {"Range", "bytes=0-"},
                              {"If-Range", "\"v1\""},
                              {"Accept-Encoding", "gzip"},
                              {"X-Page", "1"},
                              {"User-Agent", QByteArray("UA\0/2", 5)},
                              {"Origin", "http://page\nHost: other"},
                              {"origin", ""}};
    EXPECT_EQ(travellingHeaders(given), (StreamHeaders{{"Cookie", "a=1"}, {"user-agent", "UA/1"}}));

    const QNetworkRequest request = StreamRequest::make(QUrl(QStringLiteral("http://h/s.ts")), given, {100, 50});
    EXPECT_EQ(request.rawHeader("Cookie"), QByteArray("a=1"));
    EXPECT_FALSE(request.hasRawHeader("Referer"));
    EXPECT_FALSE(request.hasRawHeader("Authorization"));
    EXPECT_EQ(request.rawHeader("Range"), QByteArray("bytes=50-149"));
    EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysNetwork));
}

} // namespace
