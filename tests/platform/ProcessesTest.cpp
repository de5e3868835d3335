#include "platform/Processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(ProcessName, ComparableNameTable)
{
    struct Case {
        const char* name;
        bool addExtension;
        const char* expected;
    } const cases[] = {
        {"AVFORMAT.DLL", false, "avformat.dll"},
        {"avformat.dll", true, "avformat.dll"},
        {"Tidewatch", true, "tidewatch.exe"},
        {"Tidewatch", false, "tidewatch"},
        {"tool.COM", true, "tool.com"},
        {"tool.wxe", true, "tool.wxe"},
        {"tool.exe", true, "tool.exe"},
        {"tool.ex", true, "tool.ex.exe"},
        {"archive.dll.bak", true, "archive.dll.bak.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessMatching::comparableName(QString::fromLatin1(c.name), c.addExtension).toStdString(),
                  c.expected)
            << c.name << " add=" << c.addExtension;
}

TEST(ProcessName, ChoosesOnlyProcessesOfThisUser)
{
    const uid_t self = 1000;
    const uid_t other = 1001;
    const std::vector<ProcessEntry> snapshot{
        {10, other, QStringLiteral("avformat.dll")},
        {20, self, QStringLiteral("rtmp.dll")},
        {30, self, QStringLiteral("AVFORMAT.DLL")},
        {40, self, QStringLiteral("avformat.dll")},
    };
    EXPECT_EQ(ProcessMatching::firstMatch(snapshot, QStringLiteral("avformat.dll"), self), pid_t(30));
    EXPECT_EQ(ProcessMatching::firstMatch(snapshot, QStringLiteral("avformat.dll"), other), pid_t(10));
    EXPECT_FALSE(ProcessMatching::firstMatch(snapshot, QStringLiteral("rtmp.dll"), other).has_value());
    EXPECT_FALSE(ProcessMatching::firstMatch(snapshot, QStringLiteral("avformat"), self).has_value());
}

// A real process started from a copy of sleep under the given file name.
class Sleeper {
public:
    Sleeper(const QTemporaryDir& dir, const QString& fileName)
    {
        const QString path = dir.filePath(fileName);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.start(path, {QStringLiteral("30")});
        EXPECT_TRUE(m_process.waitForStarted(5000)) << m_process.errorString().toStdString();
    }
    ~Sleeper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

class RealProcess : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Names no one else runs, so that ending "the first match" can only end ours.
    QString uniqueName(const char* stem) const
    {
        return QStringLiteral("%1-%2.DLL").arg(QLatin1String(stem)).arg(getpid());
    }
    QTemporaryDir dir;
};

TEST_F(RealProcess, SeenByItsFileNameWhateverTheCase)
{
    Sleeper converter(dir, QStringLiteral("AVFORMAT.DLL"));
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("avformat.dll"), false));

    const QString unique = uniqueName("tw-sleeper");
    Sleeper other(dir, unique);
    EXPECT_TRUE(IsProcessRunning(unique.toLower(), false));
    EXPECT_TRUE(IsProcessRunning(unique, true)) << "a .dll name gets no .exe appended";
    EXPECT_FALSE(IsProcessRunning(unique.chopped(4), true)) << "looked for the name with .exe";
}

TEST_F(RealProcess, KillEndsTheProcessAndNothingIsLeft)
{
    const QString unique = uniqueName("tw-avformat");
    Sleeper sleeper(dir, unique);
    ASSERT_TRUE(IsProcessRunning(unique, false));

    EXPECT_TRUE(KillProcessByName(unique.toLower()));
    EXPECT_TRUE(sleeper.process().waitForFinished(5000));
    EXPECT_FALSE(IsProcessRunning(unique, false));
    EXPECT_FALSE(KillProcessByName(unique)) << "nothing left to end";
}

TEST_F(RealProcess, SnapshotNamesTheExecutableFileAndOwner)
{
    Sleeper sleeper(dir, uniqueName("tw-snap"));
    const auto snapshot = ProcessSnapshot();
    const pid_t child = pid_t(sleeper.process().processId());
    bool found = false;
    for (const ProcessEntry& p : snapshot) {
        if (p.pid == child) {
            found = true;
            EXPECT_EQ(p.uid, getuid());
            EXPECT_EQ(p.executableName, uniqueName("tw-snap"));
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
