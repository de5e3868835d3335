#include "hook/HttpHeaderCutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Pieces : PieceSink {
    std::vector<std::string> got;
    void piece(std::string_view bytes) override { got.emplace_back(bytes); }
};

TEST(HttpHeaderCutter, HeaderBlocksFromSegmentsOfOneDirection)
{
    struct Case {
        const char* name;
        std::vector<std::string> segments;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The end of the block lies in bytes taken while telling the start word apart.
        {"block ends right after the start word, then a later segment", {"GET \n\n\n\n", "X"}, {"GET \n\n"}},
        {"block ends right after the start word with CRLF", {"GET \r\n\r\nGET /b\r\n\r\n"},
         {"GET \r\n\r\n", "GET /b\r\n\r\n"}},
        {"start word and blank line split over segments", {"GE", "T /a HTTP/1.1\r\nHost: h\r\n\r", "\n"},
         {"GET /a HTTP/1.1\r\nHost: h\r\n\r\n"}},
        {"body stepped over by its length, then the next request",
         {"POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcHEAD /q HTTP/1.1\r\n\r\n"},
         {"POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\n", "HEAD /q HTTP/1.1\r\n\r\n"}},
        {"traffic that is no HTTP until a segment starts a block", {"\x16\x03\x01 junk\n\n", "GET /c\n\n"},
         {"GET /c\n\n"}},
    };
    for (const Case& c : cases) {
        HttpExchange exchange;
        HttpHeaderCutter cutter(exchange, 512);
        Pieces out;
        for (const std::string& s : c.segments) {
            // Each segment in a buffer of its own, so that ASan sees reads outside it.
            const std::vector<char> copy(s.begin(), s.end());
            cutter.data(std::string_view(copy.data(), copy.size()), out);
        }
        EXPECT_EQ(out.got, c.expected) << c.name;
    }
}

} // namespace
