#include "platform/Autostart.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString execLineOf(const QString& entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return {};
}

TEST(Autostart, EntryExistsExactlyWhileOn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const Autostart entry(root.path(), QStringLiteral("tidewatch"), QStringLiteral("/opt/My Apps/tide watch/tidewatch"));
    EXPECT_EQ(entry.entryPath(), root.path() + QStringLiteral("/autostart/tidewatch.desktop"));

    EXPECT_TRUE(entry.setEnabled(false)) << "turning off a missing entry changes nothing";
    EXPECT_FALSE(QFileInfo::exists(entry.entryPath()));

    ASSERT_TRUE(entry.setEnabled(true)) << "the autostart folder is created";
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(execLineOf(entry.entryPath()), QStringLiteral("\"/opt/My Apps/tide watch/tidewatch\""));

    ASSERT_TRUE(entry.setEnabled(true)) << "turning on twice keeps one entry";
    EXPECT_TRUE(entry.setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(entry.entryPath()));
    EXPECT_TRUE(QFileInfo(root.path() + QStringLiteral("/autostart")).isDir()) << "only the entry goes";
}

TEST(Autostart, ExecArgumentQuotingTable)
{
    struct Case {
        const char* path;
        const char* exec; // as it stands in the file
    } const cases[] = {
        {"/usr/bin/tidewatch", "/usr/bin/tidewatch"},
        {"/opt/My Apps/tidewatch", "\"/opt/My Apps/tidewatch\""},
        // Inside quotes $ " ` \ take a backslash, and the file's string rules double every backslash.
        {"/opt/a b/$HOME", "\"/opt/a b/\\\\$HOME\""},
        {"/opt/say \"hi\"/t", "\"/opt/say \\\\\"hi\\\\\"/t\""},
        {"/opt/back\\slash/t", "\"/opt/back\\\\\\\\slash/t\""},
        {"/opt/tick`/t", "\"/opt/tick\\\\`/t\""},
        // Characters a shell would read need quotes even without a blank.
        {"/opt/a&b/t", "\"/opt/a&b/t\""},
        {"/opt/it's/t", "\"/opt/it's/t\""},
        // A percent sign would be read as a field code.
        {"/opt/100%/t", "/opt/100%%/t"},
        {"/opt/100 %/t", "\"/opt/100 %%/t\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Autostart::quoteExecArgument(QString::fromUtf8(c.path)).toStdString(), c.exec) << c.path;
}

TEST(Autostart, EntryTextIsAnApplicationEntry)
{
    const Autostart entry(QStringLiteral("/nowhere"), QStringLiteral("tidewatch"), QStringLiteral("/usr/bin/tidewatch"));
    const QString text = entry.entryText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/usr/bin/tidewatch\n")));
}

TEST(Autostart, UnwritableFolderReportsFailureAndLeavesNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A file where the autostart folder should be.
    QFile blocker(root.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Autostart entry(root.path(), QStringLiteral("tidewatch"), QStringLiteral("/usr/bin/tidewatch"));
    EXPECT_FALSE(entry.setEnabled(true));
    EXPECT_FALSE(entry.isEnabled());
}

} // namespace
