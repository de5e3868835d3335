// Starts the real program from a program folder of its own: twice, and to end it with SIGTERM.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class ProgramCopy {
public:
    ProgramCopy()
    {
        const QString bin = QStringLiteral(TW_PROGRAM_DIR);
        for (const char* name : {"tidewatch", "Core.dll"})
            QFile::copy(bin + QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
        QFile ini(dir.filePath(QStringLiteral("setting.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[General]\nCheck for update automatically=0\n[Download]\nDefault location=%1\n")
                          .arg(dir.filePath(QStringLiteral("dl/")))
                          .toUtf8());
        runtime = dir.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    std::unique_ptr<QProcess> start()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(dir.filePath(QStringLiteral("tidewatch")), {});
        process->waitForStarted(5000);
        return process;
    }

    // The first instance holds its lock once its start routine got that far.
    bool waitForLock() const
    {
        for (int i = 0; i < 200; ++i) {
            if (!QDir(runtime).entryList({QStringLiteral("tidewatch-*.lock")}, QDir::Files).isEmpty())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir dir;
    QString runtime;
};

TEST(SingleInstanceProcess, SecondStartExitsSilentlyAndLeavesTheFirstRunning)
{
    ProgramCopy program;
    ASSERT_TRUE(program.dir.isValid());
    auto first = program.start();
    ASSERT_EQ(first->state(), QProcess::Running);
    ASSERT_TRUE(program.waitForLock());

    auto second = program.start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
    // The first start made its download folder; the second got nowhere near it.
    EXPECT_TRUE(QDir(program.dir.filePath(QStringLiteral("dl"))).exists());

    // A crashed first instance leaves its lock behind; the next start takes it over.
    first->kill();
    first->waitForFinished(5000);
    auto third = program.start();
    EXPECT_FALSE(third->waitForFinished(1500));
    EXPECT_EQ(third->state(), QProcess::Running);
    third->kill();
    third->waitForFinished(5000);
}

TEST(ProgramProcess, SigtermEndsTheProgramInOrder)
{
    ProgramCopy program;
    ASSERT_TRUE(program.dir.isValid());
    auto running = program.start();
    ASSERT_EQ(running->state(), QProcess::Running);
    ASSERT_TRUE(program.waitForLock());

    running->terminate(); // SIGTERM
    ASSERT_TRUE(running->waitForFinished(20000));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running->exitCode(), 0);
    // An orderly end gives the instance lock back; a process ended by the signal leaves it.
    EXPECT_EQ(QDir(program.runtime).entryList({QStringLiteral("tidewatch-*.lock")}, QDir::Files), QStringList());
}

} // namespace
