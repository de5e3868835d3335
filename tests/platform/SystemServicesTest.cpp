#include "platform/SystemServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TickCount, DifferencesSurviveTheWrap)
{
    EXPECT_EQ(TicksSince(0xFFFFFF00u, 0x10u), 0x110u);
    EXPECT_EQ(TicksSince(100u, 350u), 250u);
}

TEST(TickCount, AdvancesInMilliseconds)
{
    const std::uint32_t before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = TicksSince(before, GetTickCount());
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 30000u) << "milliseconds, not a finer unit";
}

TEST(ShortPath, CanonicalForExistingFilesEmptyForMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("clip one.flv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.flv"))));

    const QString canonical = QDir(dir.path()).canonicalPath() + QStringLiteral("/clip one.flv");
    EXPECT_EQ(GetShortPathName(file), canonical);
    EXPECT_EQ(GetShortPathName(dir.filePath(QStringLiteral("link.flv"))), canonical);
    EXPECT_EQ(GetShortPathName(dir.filePath(QStringLiteral("missing.flv"))), QString());
}

TEST(FreeDiskSpace, ReadsTheVolumeOfTheNearestExistingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 free = FreeDiskSpaceBytes(dir.path());
    EXPECT_GT(free, 0);
    const qint64 notYetMade = FreeDiskSpaceBytes(dir.filePath(QStringLiteral("new/folder")));
    EXPECT_GT(notYetMade, 0) << "a target folder that does not exist yet is on its parent's volume";
}

} // namespace
