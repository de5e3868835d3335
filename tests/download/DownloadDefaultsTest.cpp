#include "download/DownloadDefaults.h"

#include "MonitorRecord.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QTime evening(22, 32, 7);

TEST(DownloadDefaults, ProposesNameExtensionAndFormat)
{
    struct Case {
        const char* url;
        const char* saveName;
        const char* extension;
        bool audio;
    };
    const Case cases[] = {
        {"http://www.example.com/v/clip1234.flv", "example_ip1234", "flv", false},
        {"http://www.example.com/v/my_great_video.flv", "example__video", "flv", false},
        {"http://example.com/v/clip.mp4", "_clip", "mp4", false},             // two labels: no site
        {"http://www.example.com/watch", "example_103207", "flv", false},     // no name: time of day
        {"http://www.example.com/a/Song.MP3", "example_103207", "flv", true}, // suffixes compare with case
        {"http://www.example.com/a/song.wma", "example_song", "wma", true},
        {"http://www.example.com/v/clipmp4", "example_", "clipmp4", false},   // no dot in the name
        {"http://www.example.com/v/\x01-clip.flv", "example_clip", "flv", false}, // the one name rule
    };
    MonitorRecord monitor;
    for (const Case& c : cases) {
        const DownloadDefaults d = DownloadDefaults::derive(QString::fromLatin1(c.url), &monitor.naming, evening);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(d.saveName, QString::fromLatin1(c.saveName));
        EXPECT_EQ(d.extension, QString::fromLatin1(c.extension));
        EXPECT_EQ(d.formatText, OriginalFormatText(QString::fromLatin1(c.extension)));
        EXPECT_EQ(d.audio, c.audio);
    }
    EXPECT_EQ(OriginalFormatText(QStringLiteral("flv")), QStringLiteral("Original Format(No Conversion)(*.flv)"));

    // A suffix without a dot makes the whole long segment the extension: it is cut.
    const DownloadDefaults d = DownloadDefaults::derive("http://www.example.com/v/" + QString(300, u'x') + "mp4",
                                                       &monitor.naming, evening);
    EXPECT_EQ(d.extension, QString(16, u'x'));
}

TEST(DownloadDefaults, RecordedContentTypeNamesTheFileOnce)
{
    MonitorRecord monitor;
    const QString url = QStringLiteral("http://www.example.com/watch?v=abc");
    monitor.record(url, "video/mp4");
    const DownloadDefaults first = DownloadDefaults::derive(url, &monitor.naming, evening);
    EXPECT_EQ(first.saveName, QStringLiteral("example__v=abc")); // last 10 characters: _v=abc.mp4
    EXPECT_EQ(first.extension, QStringLiteral("mp4"));
    // Without a record (none given, or used up) the time of day names it.
    EXPECT_EQ(DownloadDefaults::derive(url, &monitor.naming, evening).saveName, QStringLiteral("example_103207"));
    EXPECT_EQ(DownloadDefaults::derive(url, nullptr, evening).extension, QStringLiteral("flv"));
}

TEST(DownloadDefaults, Texts)
{
    struct Case {
        QString got;
        const char* want;
    };
    const Case cases[] = {
        {TimeOfDayName(QTime(22, 32, 7)), "103207"},
        {TimeOfDayName(QTime(9, 5, 7)), "90507"},
        {TimeOfDayName(QTime(0, 0, 1)), "120001"},
        {DiskSpaceText(12.349), "Disk Space:12.34GB"}, // cut, not rounded
        {DiskSpaceText(12.999), "Disk Space:12.99GB"},
        {DiskSpaceText(12.3), "Disk Space:12.3GB"},
        {DiskSpaceText(12.0), "Disk Space:12GB"},
        {DiskSpaceText(0.05), "Disk Space:0.05GB"},
        {DiskSpaceText(0.0), "Disk Space:0GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, QString::fromLatin1(c.want));
}

TEST(DownloadDefaults, FormatHeadings)
{
    EXPECT_TRUE(IsFormatHeading(QStringLiteral("------Video------")));
    EXPECT_TRUE(IsFormatHeading(QStringLiteral("a----b")));
    EXPECT_FALSE(IsFormatHeading(QStringLiteral("MP4 Video (*.mp4)")));
    EXPECT_FALSE(IsFormatHeading(QStringLiteral("---")));
}

} // namespace
