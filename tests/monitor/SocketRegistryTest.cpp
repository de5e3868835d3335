#include "monitor/ContentTypes.h"
#include "monitor/MhSocketManager.h"

#include <gtest/gtest.h>

TEST(MhSocketManager, FirstEntryForAKeyWins)
{
    MhSocketManager sockets;
    sockets.RegisterSocketUrl(3, "http://a.example/first");
    sockets.RegisterSocketUrl(3, "http://a.example/second");
    EXPECT_EQ(sockets.UrlOfSocket(3), "http://a.example/first");
    EXPECT_EQ(sockets.UrlOfSocket(4), "");

    sockets.RegisterSocketType(3, "  video/x-flv ");
    sockets.RegisterSocketType(3, "text/html");
    EXPECT_EQ(sockets.TypeOfUrl("http://a.example/first"), "video/x-flv");
    // The second address is still tied to socket 3, so it finds the socket's type.
    EXPECT_EQ(sockets.TypeOfUrl("http://a.example/second"), "video/x-flv");

    // An address already tied to a socket stays with it.
    sockets.RegisterSocketUrl(5, "HTTP://A.EXAMPLE/FIRST");
    sockets.RegisterSocketType(5, "audio/mpeg");
    EXPECT_EQ(sockets.TypeOfUrl("http://a.example/first"), "video/x-flv");
    EXPECT_EQ(sockets.UrlOfSocket(5), "HTTP://A.EXAMPLE/FIRST");
}

TEST(MhSocketManager, TypeOfUrlIgnoresLetterCaseAndForgetUrlClearsTheSocket)
{
    MhSocketManager sockets;
    ContentTypes types;
    types.SetContentType();
    sockets.RegisterSocketUrl(-12, "http://Cdn.Example/Watch?v=Ab");
    sockets.RegisterSocketType(-12, "video/x-flv");
    EXPECT_EQ(sockets.TypeOfUrl("HTTP://cdn.example/watch?V=AB"), "video/x-flv");
    EXPECT_EQ(types.ExtensionOf(sockets.TypeOfUrl("http://cdn.example/watch?v=ab")), "flv");

    sockets.ForgetUrl("http://cdn.example/WATCH?v=ab");
    EXPECT_EQ(sockets.TypeOfUrl("http://Cdn.Example/Watch?v=Ab"), "");
    EXPECT_EQ(sockets.UrlOfSocket(-12), "");
    // The socket can be used again.
    sockets.RegisterSocketUrl(-12, "http://b.example/x");
    sockets.RegisterSocketType(-12, "video/mp4");
    EXPECT_EQ(sockets.TypeOfUrl("http://b.example/x"), "video/mp4");
    sockets.ForgetUrl("http://never.example/");
    EXPECT_EQ(sockets.UrlOfSocket(-12), "http://b.example/x");
}

TEST(ContentTypes, ListsBuiltFromTheirConstants)
{
    ContentTypes types;
    EXPECT_FALSE(types.NamesMedia("video/mp4")); // nothing built yet
    types.SetContentTypeLeft();
    types.SetContentType();
    types.SetRegularSuffix();

    EXPECT_EQ(types.Words(), (std::vector<std::string>{"video", "audio"}));
    EXPECT_TRUE(types.NamesMedia("audio/mpeg"));
    EXPECT_TRUE(types.NamesMedia("application/x-video"));
    EXPECT_FALSE(types.NamesMedia("Video/MP4"));

    struct Case {
        const char* type;
        const char* extension;
    };
    const Case cases[] = {{"video/flv", "flv"}, {"VIDEO/X-FLV", "flv"}, {"video/mp4", "mp4"},
                          {"video/x-mp4", "mp4"}, {"video/webm", ""}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(types.ExtensionOf(c.type), c.extension);
    }
    EXPECT_EQ(types.Suffixes().size(), 17u);
    EXPECT_EQ(types.Suffixes().front(), "flv");
    EXPECT_EQ(types.Suffixes().back(), "wav");
    EXPECT_TRUE(types.IsRegularSuffix("rmvb"));
    EXPECT_FALSE(types.IsRegularSuffix("FLV"));
    EXPECT_FALSE(types.IsRegularSuffix("iflv"));
}

TEST(MhSocketManager, TheLeastRecentlyUsedSocketIsForgottenBeyondTheBound)
{
    MhSocketManager sockets(3);
    sockets.RegisterSocketUrl(1, "http://a.example/1");
    sockets.RegisterSocketUrl(2, "http://a.example/2");
    sockets.RegisterSocketUrl(3, "http://a.example/3");
    // The reply on socket 1 makes it the most recently used.
    sockets.RegisterSocketType(1, "video/mp4");
    sockets.RegisterSocketUrl(4, "http://a.example/4");
    EXPECT_EQ(sockets.size(), 3u);
    EXPECT_EQ(sockets.UrlOfSocket(2), "");
    EXPECT_EQ(sockets.UrlOfSocket(1), "http://a.example/1");
    EXPECT_EQ(sockets.TypeOfUrl("http://a.example/1"), "video/mp4");
    EXPECT_EQ(sockets.UrlOfSocket(4), "http://a.example/4");

    // A forgotten socket's address no longer leads anywhere, even when the number comes back.
    sockets.RegisterSocketType(5, "text/html");
    sockets.RegisterSocketType(3, "audio/mpeg"); // 3 was the oldest; 4 goes
    sockets.RegisterSocketUrl(6, "http://a.example/6");
    EXPECT_EQ(sockets.UrlOfSocket(4), "");
    sockets.RegisterSocketType(4, "video/x-flv");
    EXPECT_EQ(sockets.TypeOfUrl("http://a.example/4"), "");
    EXPECT_EQ(sockets.size(), 3u);
}

TEST(MhSocketManager, AKeptAliveSocketLeadsBackFromItsLatestAddressesOnly)
{
    MhSocketManager sockets;
    const auto address = [](std::size_t i) { return "http://a.example/part" + std::to_string(i); };
    const std::size_t n = MhSocketManager::AddressesPerSocket + 4;
    for (std::size_t i = 0; i < n; ++i)
        sockets.RegisterSocketUrl(9, address(i));
    sockets.RegisterSocketType(9, "video/mp4");
    EXPECT_EQ(sockets.UrlOfSocket(9), address(0)); // the first address still wins
    EXPECT_EQ(sockets.TypeOfUrl(address(3)), "");
    EXPECT_EQ(sockets.TypeOfUrl(address(4)), "video/mp4");
    EXPECT_EQ(sockets.TypeOfUrl(address(n - 1)), "video/mp4");
}
