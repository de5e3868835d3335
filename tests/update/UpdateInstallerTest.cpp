/*
 * Tests UpdateInstaller::Install, which checks a file's SHA-256 against a digest text before
 * making the file executable and starting it. Also tests UpdateTransfer, which downloads in the
 * background and signals Progress, Complete and Failed, and its Percent helper. The fixture writes
 * a shell script that records its working directory into a marker file. The script gets owner read
 * and write only, so the execute bit and the marker show whether Install acted.
 */
#include "update/UpdateInstaller.h"
#include "update/UpdateTransfer.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A stand-in installer: records that it ran, and where, in a marker file.
QByteArray installerScript(const QString& marker)
{
    // The marker path is single-quoted so that a temporary path with spaces stays one argument.
    // encodeName converts it to the local 8-bit encoding the file system uses.
    return "#!/bin/sh\npwd > '" + QFile::encodeName(marker) + "'\n";
}

QString sha256Of(const QByteArray& bytes)
{
    // toHex gives lowercase digits, so the tests upper-case the result themselves to check case
    // handling.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Polls every 20 ms for a non-empty file, because the shell can create the marker before writing
// to it. At the deadline it still returns true for a file that exists but is empty.
bool waitForFile(const QString& path, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (QFile::exists(path) && QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(20);
    }
    return QFile::exists(path);
}

class UpdateInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        installer = dir.filePath(QStringLiteral("setup.sh"));
        marker = dir.filePath(QStringLiteral("ran.txt"));
        script = installerScript(marker);
        QFile f(installer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        // As a download leaves it: readable and writable, not executable.
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    // Tests only the owner's execute bit, the one Install is expected to add.
    bool executable() const { return QFileInfo(installer).permissions() & QFile::ExeOwner; }

    QTemporaryDir dir;
    QString installer;
    QString marker;
    QByteArray script;
};

TEST_F(UpdateInstallerTest, MatchingDigestMakesTheFileExecutableAndRunsIt)
{
    // The update file may write the digest in capitals and with blanks around it.
    const UpdateInstaller::Outcome outcome =
        UpdateInstaller::Install(installer, QStringLiteral(" ") + sha256Of(script).toUpper() + QStringLiteral(" "));
    EXPECT_EQ(outcome.verdict, UpdateInstaller::Verdict::Started) << outcome.message.toStdString();
    EXPECT_TRUE(executable());
    ASSERT_TRUE(waitForFile(marker, 10000));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // pwd in the script shows that the installer runs with its own folder as working directory.
    // Comparing with canonicalPath matches a path with links resolved.
    EXPECT_EQ(QString::fromLocal8Bit(ran.readAll()).trimmed(), QDir(dir.path()).canonicalPath());
}

TEST_F(UpdateInstallerTest, WithoutAMatchingDigestTheFileIsNotRun)
{
    struct Case {
        const char* name;
        QString digest;
        UpdateInstaller::Verdict verdict;
        const char* says;
    };
    // One appended newline is enough to give a different digest.
    QByteArray other = script;
    other.append('\n');
    // A blank digest counts as absent. A 63-character prefix of the right digest counts as a
    // mismatch, not as no digest.
    const Case cases[] = {
        {"no digest", QString(), UpdateInstaller::Verdict::NoDigest, "no SHA-256 digest"},
        {"blank digest", QStringLiteral("   "), UpdateInstaller::Verdict::NoDigest, "no SHA-256 digest"},
        {"digest of other bytes", sha256Of(other), UpdateInstaller::Verdict::Mismatch, "differs"},
        {"digest cut short", sha256Of(script).left(63), UpdateInstaller::Verdict::Mismatch, "differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateInstaller::Outcome outcome = UpdateInstaller::Install(installer, c.digest);
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_TRUE(outcome.message.contains(QString::fromLatin1(c.says))) << outcome.message.toStdString();
        // Each refusal message names the file it refused to run.
        EXPECT_TRUE(outcome.message.contains(installer));
        EXPECT_FALSE(executable());
    }
    // Nothing was started that could still write the marker.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(UpdateInstallerTest, MissingFileIsNotRun)
{
    // A missing file gives Unreadable even though the digest is well formed.
    const UpdateInstaller::Outcome outcome = UpdateInstaller::Install(dir.filePath(QStringLiteral("gone.sh")), sha256Of(script));
    EXPECT_EQ(outcome.verdict, UpdateInstaller::Verdict::Unreadable);
    EXPECT_FALSE(outcome.message.isEmpty());
}

TEST(UpdateTransferTest, PercentIsTheWholePartAndNeedsASize)
{
    struct Case {
        qint64 current;
        qint64 size;
        std::optional<int> percent;
    };
    // The part is rounded down: 199 of 200 is 99.5 and gives 99. A size of 0 gives no value
    // instead of dividing by zero.
    const Case cases[] = {{0, 200, 0}, {1, 200, 0}, {199, 200, 99}, {200, 200, 100}, {3, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(UpdateTransfer::Percent(ByteCount::fromWhole(c.current), ByteCount::fromWhole(c.size)), c.percent)
            << c.current << "/" << c.size;
}

TEST(UpdateTransferTest, InstallerDownloadReportsRisingPercentagesUpTo100)
{
    QTemporaryDir dir;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray body = LocalHttpServer::patternBody(40000);
    // 40000 bytes in 4000-byte pieces every 60 ms arrive as ten pieces.
    server.serve("/files/setup.sh", CannedReply::slow(body, 4000, 60));
    UpdateTransfer transfer;
    QList<int> seen;
    // Using the transfer as context ties the connection to its lifetime. The lambda keeps every
    // value in order so ordering can be checked.
    QObject::connect(&transfer, &UpdateTransfer::Progress, &transfer, [&seen](int p) { seen.append(p); });
    QSignalSpy complete(&transfer, &UpdateTransfer::Complete);
    QSignalSpy failed(&transfer, &UpdateTransfer::Failed);
    const QString target = dir.filePath(QStringLiteral("setup.sh"));
    transfer.BeginDownload(server.url(QStringLiteral("/files/setup.sh")).toString(), target);
    // isRunning right after BeginDownload shows that the download proceeds asynchronously;
    // complete.wait runs the event loop that drives it.
    EXPECT_TRUE(transfer.isRunning());
    ASSERT_TRUE(complete.wait(10000)) << failed.size();
    EXPECT_FALSE(transfer.isRunning());
    // The network layer reports at most every 100 ms or so; the body takes about 600.
    ASSERT_GE(seen.size(), 3) << "a trickled body reports on the way";
    // is_sorted allows repeats, so equal percentages in a row pass.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.first(), 100);
    EXPECT_EQ(seen.last(), 100);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);
}

TEST(UpdateTransferTest, FailureIsReported)
{
    QTemporaryDir dir;
    LocalHttpServer server;
    server.serve("/files/setup.sh", CannedReply::error(500, "Server Error"));
    UpdateTransfer transfer;
    QSignalSpy failed(&transfer, &UpdateTransfer::Failed);
    transfer.BeginDownload(server.url(QStringLiteral("/files/setup.sh")).toString(), dir.filePath(QStringLiteral("s.sh")));
    ASSERT_TRUE(failed.wait(10000));
    // The first argument of the first Failed emission is the message, and it carries the HTTP
    // status.
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("500")));
    EXPECT_FALSE(transfer.isRunning());
}

} // namespace
