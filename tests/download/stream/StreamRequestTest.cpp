#include "download/NetworkRequests.h"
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

    const QNetworkRequest request = StreamRequest::make(QUrl(QStringLiteral("http://h/s.ts")), given, QUrl(QStringLiteral("http://h/list.m3u8")), {100, 50});
    EXPECT_EQ(request.rawHeader("Cookie"), QByteArray("a=1"));
    EXPECT_FALSE(request.hasRawHeader("Referer"));
    EXPECT_FALSE(request.hasRawHeader("Authorization"));
    EXPECT_EQ(request.rawHeader("Range"), QByteArray("bytes=50-149"));
    EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysNetwork));
}

// Only http and https are fetched, whatever a page, a playlist or a redirect names.
TEST(StreamRequestTest, OnlyWebAddressesAreFetched)
{
    struct Case {
        const char* url;
        const char* refusal; // part of the reason; empty: fetched
    };
    for (const Case& c : {Case{"http://h/a.ts", ""}, Case{"HTTPS://h:8443/a.ts?x=1", ""},
                          Case{"file:///etc/passwd", "unsupported scheme \"file\""},
                          Case{"data:video/mp2t;base64,R0dH", "unsupported scheme \"data\""},
                          Case{"ftp://h/a.ts", "unsupported scheme \"ftp\""}, Case{"gopher://h/", "unsupported scheme"},
                          Case{"/local/a.ts", "not a valid address"}, Case{"http:///a.ts", "not a valid address"},
                          Case{"", "not a valid address"}}) {
        const QString why = NetworkRequests::refusal(QUrl(QString::fromLatin1(c.url)));
        if (*c.refusal == 0)
            EXPECT_TRUE(why.isEmpty()) << c.url << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << c.url << ": " << why.toStdString();
    }
}

// The page's cookie goes only to the origin of the job's first address; the other
// headers go everywhere.
TEST(StreamRequestTest, CookieOnlyOnTheOriginOfTheFirstAddress)
{
    const StreamHeaders given{{"Cookie", "a=1"}, {"Referer", "http://page/"}};
    const QUrl origin(QStringLiteral("http://media.example/live/index.m3u8"));
    struct Case {
        const char* url;
        bool cookie;
    };
    for (const Case& c : {Case{"http://media.example/live/s1.ts", true}, Case{"http://MEDIA.example:80/k.key", true},
                          Case{"http://media.example:8080/s1.ts", false}, Case{"https://media.example/s1.ts", false},
                          Case{"http://cdn.example/s1.ts", false}, Case{"http://example/s1.ts", false}}) {
        const QNetworkRequest request = StreamRequest::make(QUrl(QString::fromLatin1(c.url)), given, origin);
        EXPECT_EQ(request.hasRawHeader("Cookie"), c.cookie) << c.url;
        EXPECT_EQ(request.rawHeader("Referer"), QByteArray("http://page/")) << c.url;
    }
}

} // namespace
