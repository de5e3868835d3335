#include "download/OfferedName.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(OfferedName, FromTheDispositionElseTheTitle)
{
    struct Case {
        const char* what;
        QString disposition, title, type;
        QString name, extension;
    };
    const Case cases[] = {
        {"quoted file name", R"(attachment; filename="Evening Tide.webm")", "Page", "video/webm", "Evening Tide", "webm"},
        {"token file name, extension lower-cased", "inline; filename=clip.MP4", "", "", "clip", "mp4"},
        {"UTF-8 name wins over the plain one", R"(attachment; filename="a.mp4"; filename*=UTF-8''%C3%A9t%C3%A9%20%E2%98%80.mp3)",
         "", "", QString::fromUtf8("été ☀"), "mp3"},
        {"Latin-1 extended value", "attachment; filename*=iso-8859-1''caf%E9.ogg", "", "", QString::fromUtf8("café"), "ogg"},
        {"escaped quotes", R"(attachment; filename="say \"hi\".webm")", "", "", R"(say "hi")", "webm"},
        {"folders and unsafe characters are dropped", R"(attachment; filename="../../etc/x:y?.mp4")", "", "", "x_y_", "mp4"},
        {"a name without extension takes the type's", R"(attachment; filename="tide")", "", "video/webm", "tide", "webm"},
        {"no disposition: the page title", "", "  Evening\tTide  | Site  ", "video/mp4; codecs=avc1", "Evening Tide _ Site", "mp4"},
        {"title of a Matroska video", "", "Live: 1/2", "video/x-matroska", "Live_ 1_2", "mkv"},
        {"audio/mpeg is mp3", "", "Song", "audio/mpeg", "Song", "mp3"},
        {"a type that is no media gives no extension", "", "Song", "application/octet-stream", "Song", ""},
        {"a title of dots only gives nothing", "", "...", "video/mp4", "", ""},
        {"control characters and leading dashes go", "", "-\x01Tide\x7f", "video/mp4", "Tide", "mp4"},
        {"a disposition's extension is cut", R"(attachment; filename="a.mp4xxxxxxxxxxxxxxxxxxxxxxxx")", "", "", "a",
         "mp4xxxxxxxxxxxxx"},
        {"nothing at all", "inline", "", "video/mp4", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OfferedName n = OfferedName::From(c.disposition, c.title, c.type);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.extension, c.extension);
    }
}

TEST(OfferedName, LongTitlesAreCut)
{
    const OfferedName n = OfferedName::From({}, QString(200, u'x'), "video/webm");
    EXPECT_EQ(n.name.size(), 80);
}

} // namespace
