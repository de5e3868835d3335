#include "settings/cInifile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct IniFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("setting.ini"));
    cInifile ini;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini.setPath(path);
    }
    void address(const char* section, const char* key, const char* fallback = "")
    {
        ini.setSection(QString::fromUtf8(section));
        ini.setKey(QString::fromUtf8(key));
        ini.setDefault(QString::fromUtf8(fallback));
    }
    QStringList leftovers() const
    {
        return QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("setting.ini."));
    }
};

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected;
};

const QString Missing = QStringLiteral("<default>");

class IniRead : public IniFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, FindsEntryOrDefault)
{
    const ReadCase& c = GetParam();
    writeAll(path, c.file);
    address(c.section, c.key, "<default>");
    EXPECT_EQ(ini.Value(), c.expected);
}

const QString Long300 = QString(300, QLatin1Char('x'));
const QString Accented300 = QString(300, QChar(0xE9));

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"section_and_key_ignore_case", "[gEnErAl]\nmax JOBS=7\n", "General", "Max Jobs", "7"},
        ReadCase{"missing_key_gives_default", "[General]\nother=1\n", "General", "Max Jobs", Missing},
        ReadCase{"missing_section_gives_default", "[Monitor]\nMax Jobs=1\n", "General", "Max Jobs", Missing},
        ReadCase{"empty_value_is_not_missing", "[General]\nRunDay=\n", "General", "RunDay", ""},
        ReadCase{"equals_inside_value", "[General]\nurl=http://h/a?b=1&c=2\n", "General", "url", "http://h/a?b=1&c=2"},
        ReadCase{"blanks_around_key_and_value", "[ General ]\n  key  =  v w  \n", "General", "key", "v w"},
        ReadCase{"crlf_line_ends", "[General]\r\nkey=v\r\nnext=w\r\n", "General", "key", "v"},
        ReadCase{"utf8_bom_before_first_section", "\xEF\xBB\xBF[General]\nkey=v\n", "General", "key", "v"},
        ReadCase{"no_final_line_break", "[General]\nkey=v", "General", "key", "v"},
        ReadCase{"no_sections_at_all", "key=v\nother=w\n", "General", "key", Missing},
        ReadCase{"garbage_around_entry", "\x01\x02 junk\n[General\n???\nkey=v\n=novalue\n", "General", "key", "v"},
        ReadCase{"comment_is_not_an_entry", "[General]\n;key=v\n", "General", "key", Missing},
        ReadCase{"entry_of_next_section_not_seen", "[General]\n[Monitor]\nkey=v\n", "General", "key", Missing},
        ReadCase{"first_of_duplicates_wins", "[General]\nkey=1\nKEY=2\n[general]\nkey=3\n", "General", "key", "1"},
        ReadCase{"long_value_cut_to_254", "[General]\nkey=" + Long300.toUtf8() + "\n", "General", "key",
                 Long300.left(254)},
        ReadCase{"cut_counts_characters_not_bytes", "[General]\nkey=" + Accented300.toUtf8() + "\n", "General",
                 "key", Accented300.left(254)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFixture, MissingFileReadsDefault)
{
    address("General", "key", "fallback");
    EXPECT_EQ(ini.Value(), QStringLiteral("fallback"));
}

struct WriteCase {
    const char* name;
    std::optional<QByteArray> before; // nothing: no file yet
    const char* section;
    const char* key;
    QString value;
    QByteArray after;
};

class IniWrite : public IniFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheEntry)
{
    const WriteCase& c = GetParam();
    if (c.before)
        writeAll(path, *c.before);
    address(c.section, c.key);
    ini.setValue(c.value);
    EXPECT_TRUE(ini.Success());
    EXPECT_NE(ini.LastReturnCode(), 0);
    EXPECT_EQ(readAll(path), c.after);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"creates_file_and_section", std::nullopt, "General", "key", "v", "[General]\nkey=v\n"},
        WriteCase{"replaces_value_keeping_key_spelling_and_neighbours",
                  "; my settings\n[general]\nA=1\nKey = old\nB=2\n", "General", "KEY", "new",
                  "; my settings\n[general]\nA=1\nKey=new\nB=2\n"},
        WriteCase{"adds_key_before_gap_to_next_section", "[General]\nA=1\n\n[Monitor]\nM=1\n", "General", "key", "v",
                  "[General]\nA=1\nkey=v\n\n[Monitor]\nM=1\n"},
        WriteCase{"adds_missing_section_at_end", "[General]\nA=1\n", "Download", "key", "v",
                  "[General]\nA=1\n[Download]\nkey=v\n"},
        WriteCase{"keeps_lines_before_any_section", "stray=1\njunk line\n", "General", "stray", "2",
                  "stray=1\njunk line\n[General]\nstray=2\n"},
        WriteCase{"keeps_garbage_and_unknown_entries", "[General]\n???\nunknown=x\nkey=1\n=\n", "General", "key", "2",
                  "[General]\n???\nunknown=x\nkey=2\n=\n"},
        WriteCase{"keeps_crlf_and_bom", "\xEF\xBB\xBF[General]\r\nkey=1\r\nB=2\r\n", "General", "key", "2",
                  "\xEF\xBB\xBF[General]\r\nkey=2\r\nB=2\r\n"},
        WriteCase{"removes_nul_characters", std::nullopt, "General", "key", QString::fromUtf16(u"a\0b\0c", 5),
                  "[General]\nkey=abc\n"},
        WriteCase{"line_breaks_cannot_add_entries", "[General]\nkey=1\nother=1\n", "General", "key",
                  "2\nother=3\r\n", "[General]\nkey=2other=3\nother=1\n"},
        WriteCase{"bytes_that_are_not_utf8_kept_in_other_lines", "[General]\nkey=1\nlatin=caf\xE9\n\xFF\xFE\n",
                  "General", "key", "2", "[General]\nkey=2\nlatin=caf\xE9\n\xFF\xFE\n"},
        WriteCase{"equals_and_non_ascii_kept", std::nullopt, "General", "url", QStringLiteral("a=b é"),
                  "[General]\nurl=a=b \xC3\xA9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFixture, WrittenValueReadsBackAndReportsStoredText)
{
    address("Monitor", "Monitor file types");
    const QString stored = ini.setValue(QStringLiteral(".flv;.\nmpg;\n"));
    EXPECT_EQ(stored, QStringLiteral(".flv;.mpg;"));
    EXPECT_EQ(ini.Value(), stored);
}

TEST_F(IniFixture, VanishedFolderFailsWithReason)
{
    QTemporaryDir gone;
    const QString inGone = gone.filePath(QStringLiteral("setting.ini"));
    gone.remove();
    ini.setPath(inGone);
    address("General", "key");
    ini.setValue(QStringLiteral("v"));
    EXPECT_EQ(ini.LastReturnCode(), 0);
    EXPECT_FALSE(ini.Success());
    EXPECT_TRUE(ini.LastError().contains(inGone)) << ini.LastError().toStdString();
    EXPECT_FALSE(QFile::exists(inGone));
}

TEST_F(IniFixture, FullDiskLeavesOldFileWhole)
{
    const QByteArray old = "[General]\nkey=old\nother=1\n";
    writeAll(path, old);
    address("General", "key");
    {
        FileSizeLimit limit(old.size() + 8);
        ASSERT_TRUE(limit.active());
        ini.setValue(QString(4000, QLatin1Char('n')));
    }
    EXPECT_EQ(ini.LastReturnCode(), 0);
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(readAll(path), old);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    // A later write with room succeeds again.
    ini.setValue(QStringLiteral("new"));
    EXPECT_TRUE(ini.Success());
    EXPECT_TRUE(ini.LastError().isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("[General]\nkey=new\nother=1\n"));
}

// A writer killed at an arbitrary moment leaves the old file or a complete new one.
TEST_F(IniFixture, KilledWriterNeverLeavesTornFile)
{
    const QByteArray old = "[General]\nkey=old\n";
    const int size = 2 * 1024 * 1024;
    const QByteArray a(size, 'a');
    const QByteArray b(size, 'b');
    const QList<QByteArray> whole = {old, "[General]\nkey=" + a + "\n", "[General]\nkey=" + b + "\n"};

    for (int delayMs = 1; delayMs <= 40; delayMs += 3) {
        writeAll(path, old);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cInifile writer;
            writer.setPath(path);
            writer.setSection(QStringLiteral("General"));
            writer.setKey(QStringLiteral("key"));
            for (int i = 0;; ++i)
                writer.setValue(QString::fromLatin1(i % 2 ? b : a));
        }
        usleep(delayMs * 1000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(whole.contains(readAll(path))) << "after " << delayMs << " ms";
    }
}

} // namespace
