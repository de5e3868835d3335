// Where the settings live: the program folder while this user may write it, the user's
// config folder otherwise, filled from the shipped "setting.ini" on first start.
#include "settings/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program folder ends with '/'. The config home and the user folder live beside it in the same
// temporary folder, and SetUp writes the shipped ini into the program folder.
struct FolderFixture : ::testing::Test {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("lib/tidewatch")) + u'/';
    QString configHome = dir.filePath(QStringLiteral("home/.config"));
    QString userFolder = configHome + QStringLiteral("/tidewatch/");
    QByteArray shipped = "[General]\nRunDays=1\n[Download]\nMax simultaneous jobs=3\n";

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(program));
        QFile f(program + QStringLiteral("setting.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(shipped);
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        // "<missing>" lets a check tell an absent file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// The folder that forProgram() gives a user who may not write the program folder: root
// writes everywhere, so it asks as "nobody" in a child process.
QString folderForAnotherUser(const QString& program, const QString& configHome)
{
    // A non-root caller removes its own write bit from the program folder and asks in-process.
    // Root passes every permission check, so it forks a child that drops supplementary groups,
    // then the group, then the user, in that order because setgid is refused once the user is no
    // longer root. The child sends forProgram's answer back through the pipe.
    if (geteuid() != 0) {
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        return SettingsFolder::forProgram(program, configHome);
    }
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return QStringLiteral("<no user nobody>");
    int answer[2];
    if (pipe(answer) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(1);
        const QByteArray folder = SettingsFolder::forProgram(program, configHome).toUtf8();
        _exit(write(answer[1], folder.constData(), size_t(folder.size())) == folder.size() ? 0 : 1);
    }
    // The parent closes its write end so that read sees end of file once the child exits. It
    // trusts the bytes only when the child exited with 0.
    close(answer[1]);
    QByteArray folder;
    char buffer[512];
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;)
        folder.append(buffer, n);
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(folder) : QStringLiteral("<child failed>");
}

TEST_F(FolderFixture, AWritableProgramFolderKeepsTheSettings)
{
    // Both spellings of the program folder, with and without the trailing separator, yield the
    // folder ending in '/'.
    EXPECT_EQ(SettingsFolder::forProgram(program, configHome), program);
    EXPECT_EQ(SettingsFolder::forProgram(dir.filePath(QStringLiteral("lib/tidewatch")), configHome), program)
        << "with or without the trailing separator";
}

TEST_F(FolderFixture, AProgramFolderTheUserCannotWriteSendsThemToTheConfigFolder)
{
    // The temporary folder is private to its owner; the other user must reach the program folder.
    for (const QString& f : {dir.path(), dir.filePath(QStringLiteral("lib")), program})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(folderForAnotherUser(program, configHome), userFolder);
}

TEST_F(FolderFixture, FirstStartLaysTheShippedFileAndLaterStartsKeepTheUsers)
{
    // The first lay copies the shipped bytes into a file the owner can write. A later lay still
    // reports success but keeps the user's edited file.
    ASSERT_TRUE(SettingsFolder::layShippedSettings(program, userFolder));
    EXPECT_EQ(contents(userFolder + QStringLiteral("setting.ini")), shipped);
    EXPECT_TRUE(QFile::permissions(userFolder + QStringLiteral("setting.ini")) & QFile::WriteOwner);

    const QByteArray mine = "[Download]\nMax simultaneous jobs=9\n";
    QFile own(userFolder + QStringLiteral("setting.ini"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
    own.write(mine);
    own.close();
    EXPECT_TRUE(SettingsFolder::layShippedSettings(program, userFolder));
    EXPECT_EQ(contents(userFolder + QStringLiteral("setting.ini")), mine) << "the user's file is never replaced";
}

TEST_F(FolderFixture, NoShippedFileLaysNothing)
{
    // With no shipped file, laying reports failure and creates nothing in the user folder.
    ASSERT_TRUE(QFile::remove(program + QStringLiteral("setting.ini")));
    EXPECT_FALSE(SettingsFolder::layShippedSettings(program, userFolder));
    EXPECT_FALSE(QFile::exists(userFolder + QStringLiteral("setting.ini")));
}

} // namespace
