/*
 * Tests the update check against a local HTTP server. UpdateServer builds the version-file address
 * from the TIDEWATCH_UPDATE_URL base. UpdateCheck fetches that INI into a given folder, compares
 * its version text with its own version, and reports an update, no update, or a failure.
 * DownloadFile saves an address either into the program folder or to a named path, and gives up
 * after a time limit. The fixture gives each test a temporary folder and a listening server. Each
 * test sets the canned reply before it creates the check that fetches it.
 */
#include "platform/ProgramFolder.h"
#include "update/DownloadFile.h"
#include "update/UpdateCheck.h"
#include "update/UpdateServer.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a minimal update file with an [Update] section holding the version, download address and
// description, followed by any extra lines. For example, updateFile("2.1.0", "SHA256=ABCD\n") ends
// with "Description=Faster downloads\nSHA256=ABCD\n".
QByteArray updateFile(const QByteArray& version, const QByteArray& extra = {})
{
    return "[Update]\nversion=" + version + "\nDownloadURLTDW=http://example.test/files/setup-2.sh\n"
           "Description=Faster downloads\n" + extra;
}

// An address on loopback where nothing listens.
QString deadServer()
{
    // Listening on port 0 lets the system pick a free loopback port. Closing the server again
    // leaves a number where connections are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class EnvOverride {
public:
    // The destructor unsets the variable rather than restoring an earlier value, so any value set
    // before the object existed is lost.
    explicit EnvOverride(const QByteArray& value) { qputenv("TIDEWATCH_UPDATE_URL", value); }
    ~EnvOverride() { qunsetenv("TIDEWATCH_UPDATE_URL"); }
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.isListening());
        // The trailing separator lets localCopy and the tests append file names directly.
        folder = dir.path() + QDir::separator();
    }
    QString localCopy() const { return folder + QStringLiteral("version.ini"); }
    UpdateCheck checkAgainst(const QString& ownVersion)
    {
        // The explicit address and own version bypass both the environment override and the
        // build's version.
        return UpdateCheck(folder, server.url(QStringLiteral("/tdwdata/version.ini")).toString(), ownVersion);
    }

    QTemporaryDir dir;
    QString folder;
    LocalHttpServer server;
};

TEST(UpdateServerTest, EnvironmentReplacesTheMakersServer)
{
    // Unset first, so the built-in https address is what the test checks.
    qunsetenv("TIDEWATCH_UPDATE_URL");
    EXPECT_TRUE(UpdateServer::versionFileUrl().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(UpdateServer::versionFileUrl().endsWith(QStringLiteral("/tdwdata/version.ini")));
    {
        EnvOverride env("http://127.0.0.1:8123");
        EXPECT_EQ(UpdateServer::versionFileUrl(), QStringLiteral("http://127.0.0.1:8123/tdwdata/version.ini"));
    }
    {
        // A trailing slash on the base still yields a single slash before tdwdata.
        EnvOverride env("http://staging.test:81/");
        EXPECT_EQ(UpdateServer::versionFileUrl(), QStringLiteral("http://staging.test:81/tdwdata/version.ini"));
    }
}

TEST_F(UpdateCheckTest, DefaultCheckAsksTheOverriddenServerAndKeepsItsCopyInTheProgramFolder)
{
    server.serve("/tdwdata/version.ini", CannedReply::sized(updateFile(TIDEWATCH_VERSION)));
    EnvOverride env(QStringLiteral("http://127.0.0.1:%1").arg(server.port()).toUtf8());
    // The one-argument constructor takes the address from the environment and compares against
    // TIDEWATCH_VERSION, so serving that version means no update. The "untouched" text shows the
    // outputs are not written in that case.
    UpdateCheck check(folder);
    QString version = QStringLiteral("untouched"), address, description;
    EXPECT_FALSE(check.ReadUpdateFile(version, address, description));
    EXPECT_FALSE(check.Failed()) << check.LastError().toStdString();
    EXPECT_EQ(version, QStringLiteral("untouched"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).path, QByteArray("/tdwdata/version.ini"));
    // No newer version: the fetched copy stays beside the program.
    EXPECT_TRUE(QFile::exists(localCopy()));
}

TEST_F(UpdateCheckTest, AnyOtherPublishedTextIsAnUpdate)
{
    struct Case {
        const char* published;
        const char* own;
        bool update;
    };
    // Any difference in trimmed text counts as an update; versions are not ordered. For example,
    // "2.01.0" against "2.1.0" differs as text and counts as an update, even though both read as
    // the same number.
    const Case cases[] = {
        {"2.1.0", "2.1.0", false},
        {"2.0.9", "2.1.0", true},  // older still counts
        {"2.01.0", "2.1.0", true}, // leading zero: other text
        {"2.2.0", "2.1.0", true},
        {"2.1", "2.1.0", true},
        {"  2.1.0  ", "2.1.0", false}, // blanks around an INI value are not part of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.published);
        // Removing the copy before each case stops a file left by the previous case from
        // satisfying the exists check.
        QFile::remove(localCopy());
        server.serve("/tdwdata/version.ini", CannedReply::sized(updateFile(c.published, "SHA256=ABCD\n")));
        UpdateCheck check = checkAgainst(QString::fromLatin1(c.own));
        QString version, address, description;
        EXPECT_EQ(check.ReadUpdateFile(version, address, description), c.update);
        EXPECT_FALSE(check.Failed());
        if (c.update) {
            EXPECT_EQ(version, QString::fromLatin1(c.published).trimmed());
            EXPECT_EQ(address, QStringLiteral("http://example.test/files/setup-2.sh"));
            EXPECT_EQ(description, QStringLiteral("Faster downloads"));
            EXPECT_EQ(check.Sha256(), QStringLiteral("ABCD"));
            EXPECT_FALSE(QFile::exists(localCopy())) << "the copy is removed once read";
        } else {
            EXPECT_TRUE(version.isEmpty());
            EXPECT_TRUE(QFile::exists(localCopy()));
        }
    }
}

TEST_F(UpdateCheckTest, WhatCannotBeCheckedIsAFailureNotTheLatestVersion)
{
    struct Case {
        const char* name;
        CannedReply reply;
        const char* errorPart;
    };
    // For a cut-off reply, the error quotes the announced length of 400 bytes, not the few bytes
    // that arrived.
    const Case cases[] = {
        {"no version key", CannedReply::sized("[Update]\nDownloadURLTDW=http://x.test/a\n"), "gives no version"},
        {"empty version", CannedReply::sized("[Update]\nversion=\n"), "gives no version"},
        {"version in another section", CannedReply::sized("[Other]\nversion=9.9.9\n"), "gives no version"},
        {"not found", CannedReply::error(404, "Not Found"), "404"},
        {"cut off", CannedReply::cutOff("[Update]\nversion=9", 400), "of 400 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("/tdwdata/version.ini", c.reply);
        UpdateCheck check = checkAgainst(QStringLiteral("2.1.0"));
        QString version, address, description;
        EXPECT_FALSE(check.ReadUpdateFile(version, address, description));
        EXPECT_TRUE(check.Failed());
        EXPECT_TRUE(check.LastError().contains(QString::fromLatin1(c.errorPart))) << check.LastError().toStdString();
        EXPECT_TRUE(version.isEmpty());
    }
}

TEST_F(UpdateCheckTest, ServerDownIsAFailure)
{
    UpdateCheck check(folder, deadServer() + QStringLiteral("/tdwdata/version.ini"), QStringLiteral("2.1.0"));
    QString version, address, description;
    EXPECT_FALSE(check.ReadUpdateFile(version, address, description));
    EXPECT_TRUE(check.Failed());
    EXPECT_FALSE(check.LastError().isEmpty());
    // A later good check clears the failure.
    server.serve("/tdwdata/version.ini", CannedReply::sized(updateFile("2.1.0")));
    // This is a fresh check object, so its Failed reflects only its own fetch.
    UpdateCheck good = checkAgainst(QStringLiteral("2.1.0"));
    EXPECT_FALSE(good.ReadUpdateFile(version, address, description));
    EXPECT_FALSE(good.Failed());
}

TEST_F(UpdateCheckTest, DownloadFileNamesTheLocalCopyAfterTheAddress)
{
    // With no target name, DownloadFile places the file in ProgramFolder under the last path
    // segment of the address. The folder is reset before the checks so later tests do not inherit
    // it.
    ProgramFolder::setPath(folder);
    server.serve("/a/b/notes.ini", CannedReply::sized("[x]\n"));
    QString error;
    const QString path = DownloadFile(server.url(QStringLiteral("/a/b/notes.ini")).toString(), QString(), &error);
    ProgramFolder::setPath(QString());
    EXPECT_EQ(path, folder + QStringLiteral("notes.ini")) << error.toStdString();
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("[x]\n"));

    const QString named = folder + QStringLiteral("other.txt");
    // An explicit target is returned as given.
    EXPECT_EQ(DownloadFile(server.url(QStringLiteral("/a/b/notes.ini")).toString(), named), named);
}

TEST_F(UpdateCheckTest, DownloadFileGivesUpOnAServerThatStalls)
{
    // Going by the slow reply's use elsewhere, this sends one byte every 2000 ms, far beyond the
    // 300 passed as DownloadFile's last argument. The result is an empty path and a "No answer"
    // error.
    server.serve("/slow.ini", CannedReply::slow(QByteArray(100, 'x'), 1, 2000));
    QString error;
    EXPECT_TRUE(DownloadFile(server.url(QStringLiteral("/slow.ini")).toString(), folder + QStringLiteral("slow.ini"), &error, 300)
                    .isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("No answer"))) << error.toStdString();
}

} // namespace
