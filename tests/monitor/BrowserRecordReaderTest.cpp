#include "monitor/BrowserRecordReader.h"

#include <gtest/gtest.h>

namespace {

// What a page controls (its title, its address, the media address) never carries control
// characters into the program.
TEST(BrowserRecordReader, ControlCharactersInAddressesRefuseTheRecordAndLeaveTitles)
{
    struct Case {
        const char* what;
        const char* json;
        const char* error; // empty: read, with `title`
        const char* title;
    };
    const Case cases[] = {
        {"a NUL in the address", R"({"v":1,"url":"https://a.example/b\u0000.mp4"})", "url holds a control character", ""},
        {"a C1 control in the address", R"({"v":1,"url":"https://a.example/\u0085x.mp4"})",
         "url holds a control character", ""},
        {"an escape in the page's address", R"({"v":1,"url":"https://a.example/b.mp4","pageUrl":"https://p.example/\u001b[2J"})",
         "pageUrl holds a control character", ""},
        {"an address of another scheme", R"({"v":1,"url":"file:///home/u/secret.mp4"})",
         "url is not an http or https address", ""},
        {"a NUL and a tab in the title",
         R"({"v":1,"url":"https://a.example/b.mp4","pageTitle":"important.docx\u0000 trailer\tnow\u007f\r\n"})", "",
         "important.docx trailer now  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = BrowserRecordReader::Read(QByteArrayView(c.json));
        EXPECT_EQ(result.error, c.error);
        if (*c.error == 0) {
            ASSERT_TRUE(result.record);
            EXPECT_EQ(result.record->pageTitle, c.title);
        } else {
            EXPECT_FALSE(result.record);
        }
    }
}

} // namespace
