#include "download/CookieFile.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace {

using CookieFile::Cookie;

TEST(CookieFileLine, ReadsWhatDownloadersWriteAndSkipsTheRest)
{
    struct Case {
        const char* line;
        std::optional<Cookie> cookie;
    };
    const Case cases[] = {
        {"example.org\tFALSE\t/\tFALSE\t0\tsid\tabc", Cookie{"example.org", false, "/", false, 0, "sid", "abc"}},
        {"#HttpOnly_.Example.ORG\tTRUE\t/app\tTRUE\t2000000000\tk\tv=1\r",
         Cookie{"example.org", true, "/app", true, 2000000000, "k", "v=1"}},
        // the older form: a leading dot shares the cookie with subdomains
        {".example.org\tFALSE\t/\tfalse\t0\tn\tv", Cookie{"example.org", true, "/", false, 0, "n", "v"}},
        // an empty value whose TAB was lost
        {"example.org\tFALSE\t/\tFALSE\t0\tempty", Cookie{"example.org", false, "/", false, 0, "empty", ""}},
        {"example.org\tFALSE\t\tFALSE\t0\ta\tb", Cookie{"example.org", false, "/", false, 0, "a", "b"}},
        {"# Netscape HTTP Cookie File", std::nullopt},
        {"", std::nullopt},
        {"example.org FALSE / FALSE 0 a b", std::nullopt},
        {"example.org\tMAYBE\t/\tFALSE\t0\ta\tb", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\tsoon\ta\tb", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\t-5\ta\tb", std::nullopt},
        {"example.org\tFALSE\tmedia\tFALSE\t0\ta\tb", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\t0\t\tb", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\t0\ta\tb\textra", std::nullopt},
        {"\tFALSE\t/\tFALSE\t0\ta\tb", std::nullopt},
        {"exa mple.org\tFALSE\t/\tFALSE\t0\ta\tb", std::nullopt},
        // what could end the pair or the header line is never sent
        {"example.org\tFALSE\t/\tFALSE\t0\ta\tb; admin=1", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\t0\ta=b\tc", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\t0\ta\tb\rX-Evil: 1", std::nullopt},
        {"example.org\tFALSE\t/\tFALSE\t0\ta\tb\x01", std::nullopt},
    };
    for (const Case& c : cases) {
        const QList<Cookie> cookies = CookieFile::parse(c.line);
        if (!c.cookie) {
            EXPECT_TRUE(cookies.isEmpty()) << c.line;
            continue;
        }
        ASSERT_EQ(cookies.size(), 1) << c.line;
        EXPECT_EQ(cookies.first(), *c.cookie) << c.line;
    }
}

TEST(CookieFileText, KeepsTheLastLineForOneCookieAndReadsCrLfFiles)
{
    const QList<Cookie> cookies = CookieFile::parse("# Netscape HTTP Cookie File\r\n\r\n"
                                                    "example.org\tFALSE\t/\tFALSE\t0\tsid\told\r\n"
                                                    "example.org\tFALSE\t/a\tFALSE\t0\tsid\tother-path\r\n"
                                                    "example.org\tFALSE\t/\tFALSE\t0\tsid\tnew\r\n");
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].value, "new");
    EXPECT_EQ(cookies[1].value, "other-path");
}

TEST(CookieFileHeader, SendsOnlyTheCookiesOfTheAddress)
{
    const QList<Cookie> cookies = CookieFile::parse("example.org\tFALSE\t/\tFALSE\t0\thost\t1\n"
                                                    "example.org\tTRUE\t/\tFALSE\t0\twide\t2\n"
                                                    "example.org\tTRUE\t/media\tFALSE\t0\tdeep\t3\n"
                                                    "example.org\tFALSE\t/\tTRUE\t0\tsafe\t4\n"
                                                    "example.org\tFALSE\t/\tFALSE\t1000\told\t5\n"
                                                    "example.org\tFALSE\t/\tFALSE\t3000\tfresh\t6\n"
                                                    "other.net\tFALSE\t/\tFALSE\t0\tforeign\t7\n"
                                                    "127.0.0.1\tTRUE\t/\tFALSE\t0\tlocal\t8\n");
    ASSERT_EQ(cookies.size(), 8);
    const qint64 now = 2000;
    struct Case {
        const char* url;
        const char* header;
    };
    const Case cases[] = {
        {"http://example.org/", "host=1; wide=2; fresh=6"},
        {"http://EXAMPLE.org", "host=1; wide=2; fresh=6"},
        {"https://example.org/", "host=1; wide=2; safe=4; fresh=6"},
        {"http://www.example.org/", "wide=2"},
        {"http://cdn.www.example.org/media/a.mp4", "deep=3; wide=2"},
        {"http://example.org/media/clip.mp4", "deep=3; host=1; wide=2; fresh=6"},
        {"http://example.org/media", "deep=3; host=1; wide=2; fresh=6"},
        {"http://example.org/mediafile.mp4", "host=1; wide=2; fresh=6"},
        {"http://badexample.org/", ""},
        {"http://org/", ""},
        {"http://other.net:8080/x", "foreign=7"},
        {"http://127.0.0.1:9000/", "local=8"},
        {"http://10.127.0.0.1/", ""},
        {"ftp://example.org/", ""},
        {"file:///example.org/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookieFile::headerFor(cookies, QUrl(QString::fromLatin1(c.url)), now), QByteArray(c.header)) << c.url;
    EXPECT_EQ(CookieFile::headerFor(cookies, QUrl(QStringLiteral("http://example.org/")), 3000), "host=1; wide=2");
}

} // namespace
