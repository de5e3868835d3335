#include "download/StringOperation.h"
#include "MonitorRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString sep = QDir::separator();

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(StringOperation, TextHelpers)
{
    struct Case {
        const char* what;
        QString got;
        QString want;
    };
    const Case cases[] = {
        {"clean: every character of the set", CleanFileName(QStringLiteral("a:b/c*d?e<f>g|h")),
         QStringLiteral("a_b_c_d_e_f_g_h")},
        {"clean: full-width colon, backslash and quote", CleanFileName(QStringLiteral("x\uFF1Ay\\z\"")),
         QStringLiteral("x_y\\z\"")},
        {"folder: separator added", JobFolderText(QStringLiteral("/srv/Videos")), QStringLiteral("/srv/Videos/")},
        {"folder: kept when it ends in one", JobFolderText(QStringLiteral("/srv/Videos/")),
         QStringLiteral("/srv/Videos/")},
        {"folder: cleaned, colon and separator stay", JobFolderText(QStringLiteral("/a:b/c*d?e<f>g|h\uFF1A")),
         QStringLiteral("/a:b/c_d_e_f_g_h_/")},
        {"exclude: last separator dropped", ExcludeBackSlash(QStringLiteral("/srv/Videos/")),
         QStringLiteral("/srv/Videos")},
        {"exclude: only one", ExcludeBackSlash(QStringLiteral("/srv//")), QStringLiteral("/srv/")},
        {"exclude: unchanged", ExcludeBackSlash(QStringLiteral("/srv")), QStringLiteral("/srv")},
        {"exclude: empty", ExcludeBackSlash(QString()), QString()},
        {"before dot: first dot", NameBeforeFirstDot(QStringLiteral("clip.part1.flv")), QStringLiteral("clip")},
        {"before dot: none", NameBeforeFirstDot(QStringLiteral("clip")), QString()},
        {"before dot: leading dot", NameBeforeFirstDot(QStringLiteral(".flv")), QString()},
        {"extension: lower case", ExtensionOf(QStringLiteral("Clip.FLV")), QStringLiteral("flv")},
        {"extension: last dot", ExtensionOf(QStringLiteral("a.b.Mp4")), QStringLiteral("mp4")},
        {"extension: whole text without dot", ExtensionOf(QStringLiteral("Clip")), QStringLiteral("clip")},
        {"extension: query string", ExtensionOf(QStringLiteral("http://h/a.mp3?x=1")), QStringLiteral("mp3?x=1")},
        {"site: third-level host", SiteLabelOf(QStringLiteral("http://www.example.com/v/clip.flv")),
         QStringLiteral("example")},
        {"site: two labels", SiteLabelOf(QStringLiteral("http://example.com/clip.flv")), QString()},
        {"site: dotted address", SiteLabelOf(QStringLiteral("http://1.2.3.4/clip.flv")), QStringLiteral("3")},
        {"site: nothing after the host", SiteLabelOf(QStringLiteral("http://www.example.com")), QString()},
        {"site: no scheme", SiteLabelOf(QStringLiteral("www.example.com/clip.flv")), QString()},
        {"site: port stays with the label", SiteLabelOf(QStringLiteral("http://a.b.c:8080/x")), QStringLiteral("b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringOperation, FileNameFromUrl)
{
    MonitorRecord monitor;
    struct Case {
        const char* url;
        const char* want;
    };
    const Case cases[] = {
        {"http://www.example.com/v/clip1234.flv", "clip1234.flv"},
        {"http://www.example.com/v/clipmp4", "clipmp4"},            // no dot needed
        {"http://www.example.com/get?id=1&f=a.mp4", "get_id=1&f=a.mp4"},
        {"http://www.example.com/v/CLIP.FLV", ""},                  // suffixes compare with case
        {"http://www.example.com/v/page.html", ""},                 // no recorded type
        {"clip.rmvb", "clip.rmvb"},                                 // no "/" at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameFromUrl(QString::fromLatin1(c.url), monitor.naming), QString::fromLatin1(c.want)) << c.url;

    // A recorded content type names the file once; the record is then used up.
    const QString watch = QStringLiteral("http://www.example.com/watch?v=abc");
    monitor.record(watch, "video/x-flv");
    EXPECT_EQ(FileNameFromUrl(watch, monitor.naming), QStringLiteral("watch_v=abc.flv"));
    EXPECT_FALSE(monitor.recorded(watch));
    EXPECT_EQ(FileNameFromUrl(watch, monitor.naming), QString());

    // A type outside the table gives nothing and stays recorded.
    const QString page = QStringLiteral("http://www.example.com/page");
    monitor.record(page, "text/html");
    EXPECT_EQ(FileNameFromUrl(page, monitor.naming), QString());
    EXPECT_TRUE(monitor.recorded(page));
}

TEST(StringOperation, GetFreeFileNameSkipsTakenNumbers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    touch(folder + sep + QStringLiteral("clip.flv"));
    touch(folder + sep + QStringLiteral("clip(1).flv"));
    // A folder of that name does not count as a file.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("clip(3).flv")));

    EXPECT_EQ(GetFreeFileName(folder, QStringLiteral("clip"), QStringLiteral("flv"), false), QStringLiteral("clip(2)"));
    EXPECT_EQ(GetFreeFileName(folder + sep, QStringLiteral("clip"), QStringLiteral(".flv"), true),
              QStringLiteral("clip(2).flv"));
    touch(folder + sep + QStringLiteral("clip(2).flv"));
    EXPECT_EQ(GetFreeFileName(folder, QStringLiteral("clip"), QStringLiteral("flv"), true),
              QStringLiteral("clip(3).flv"));
    // A transfer writing into clip(3).flv holds that name too.
    touch(folder + sep + QStringLiteral("clip(3).flv.part"));
    ASSERT_TRUE(QDir(folder).rmdir(QStringLiteral("clip(3).flv")));
    EXPECT_EQ(GetFreeFileName(folder, QStringLiteral("clip"), QStringLiteral("flv"), true),
              QStringLiteral("clip(4).flv"));
    // So does a stream job's work folder beside clip(4).flv.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("clip(4).flv.parts")));
    EXPECT_EQ(GetFreeFileName(folder, QStringLiteral("clip"), QStringLiteral("flv"), true),
              QStringLiteral("clip(5).flv"));
    // The unnumbered name is never proposed, even when free.
    EXPECT_EQ(GetFreeFileName(folder, QStringLiteral("other"), QStringLiteral("mp4"), false),
              QStringLiteral("other(1)"));
    EXPECT_EQ(GetFreeFileName(QString(), QStringLiteral("clip"), QStringLiteral("flv"), false), QString());
}

TEST(StringOperation, FileExistsAndFreeSpace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + sep + QStringLiteral("a.flv");
    touch(file);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(file + QStringLiteral("x")));
    EXPECT_FALSE(FileExists(QString()));

    EXPECT_GT(FreeSpaceGB(dir.path()), 0.0);
    // A folder not made yet is measured on the volume that will hold it.
    // (Other programs write meanwhile, so the two readings only come close.)
    EXPECT_NEAR(FreeSpaceGB(dir.path() + sep + QStringLiteral("later") + sep), FreeSpaceGB(dir.path()), 0.5);
    EXPECT_EQ(FreeSpaceGB(QString()), 0.0);
}

} // namespace
