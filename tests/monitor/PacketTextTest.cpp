#include "monitor/PacketText.h"
#include "monitor/TextScan.h"

#include <gtest/gtest.h>

#include <random>

TEST(PacketText, MakeLaysOutTheFieldsThatAreReadBack)
{
    const std::string text = PacketText::Make(80, "93.184.216.34", 4242, std::string("GET / HTTP/1.1\r\n\x01\x7f\x80\xff\t", 21));
    EXPECT_EQ(text.substr(0, 20), "80   93.184.216.34  ");
    EXPECT_EQ(text.substr(20, 24), "socketHandle::      4242");
    EXPECT_EQ(text.substr(44), "GET / HTTP/1.1\r\n.....");
    EXPECT_EQ(PacketText::RemotePort(text), 80);
    EXPECT_EQ(PacketText::RemoteAddress(text), "93.184.216.34");
    EXPECT_EQ(PacketText::SocketNumber(text), 4242);

    // Digits at the start of the payload do not run into the socket number.
    EXPECT_EQ(PacketText::SocketNumber(PacketText::Make(1935, "10.0.0.1", 7, "123")), 7);
    EXPECT_EQ(PacketText::Make(443, "10.0.0.1", std::nullopt, "x"), "443  10.0.0.1       x");
}

TEST(PacketText, SocketNumberIsReadLeniently)
{
    struct Case {
        const char* text;
        std::int32_t socket;
    };
    const Case cases[] = {
        {"80   1.2.3.4        GET / HTTP/1.1", 0},          // no marker
        {"80   1.2.3.4        socketHandle::1234GET /", 1234},   // reading stops at G
        {"80   1.2.3.4        socketHandle:=1 2\t3\n4xyz", 1234}, // blanks, tabs, LF ignored
        {"80   1.2.3.4        socketHandle::99999999991", 0},    // 10 characters: too big for 32 bits
        {"80   1.2.3.4        socketHandle::12345678901", 1234567890}, // the 11th is not read
        {"80   1.2.3.4        socketHandle::-17", -17},
        {"80   1.2.3.4        socketHandle::12.5", 12},          // rounded to even
        {"80   1.2.3.4        socketHandle::13.5", 14},
        {"80   1.2.3.4        socketHandle::abc", 0},
        {"80   1.2.3.4        socketHandle:", 0},                // marker at the very end
        {"socketHandle::99", 99},                                // short text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PacketText::SocketNumber(c.text), c.socket);
    }
}

TEST(PacketText, FieldsOfShortOrOddTexts)
{
    EXPECT_EQ(PacketText::RemotePort(""), 0);
    EXPECT_EQ(PacketText::RemotePort("19"), 19);
    EXPECT_EQ(PacketText::RemotePort(" 1935"), 1935);
    EXPECT_EQ(PacketText::RemotePort("xx   1.2.3.4"), 0);
    EXPECT_EQ(PacketText::RemoteAddress("1935 "), "");
    EXPECT_EQ(PacketText::RemoteAddress("1935 10.1.1.1"), "10.1.1.1");
}

TEST(TextScan, LenientNumber)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0}, {"  8", 8}, {"8 s", 8}, {"1 2", 12}, {"-3.5x", -3.5}, {"+4", 4},
        {".5", 0.5}, {"1e3", 1000}, {"2e", 2}, {"1.2.3", 1.2}, {"x1", 0}, {"--1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(TextScan::lenientNumber(c.text), c.value);
    }
}

TEST(TextScan, FindAgreesWithTheStandardSearch)
{
    struct Case {
        std::string_view text, word;
        std::size_t from;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1", "HTTP/", 0}, {"abcab", "ab", 1}, {"abcab", "ab", 3}, {"abcab", "ab", 4},
        {"ab", "abc", 0}, {"", "a", 0}, {"aaa", "aa", 0}, {"xaxb", "xb", 0}, {"abc", "", 3},
        {"abc", "", 4}, {"abc", "c", 2}, {"abc", "c", 3}, {std::string_view("a\0b", 3), std::string_view("\0b", 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.word));
        EXPECT_EQ(TextScan::find(c.text, c.word, c.from), c.text.find(c.word, c.from));
    }
    // Random texts over a small alphabet, where partial matches are frequent.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 24, ' '), word(1 + rng() % 4, ' ');
        for (char& ch : text)
            ch = "ab\r\n"[rng() % 4];
        for (char& ch : word)
            ch = "ab\r\n"[rng() % 4];
        const std::size_t from = rng() % 26;
        ASSERT_EQ(TextScan::find(text, word, from), std::string_view(text).find(word, from)) << text << "|" << word;
    }
}
