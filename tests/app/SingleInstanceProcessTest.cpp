// Starts the real program from a program folder of its own: twice, to end it with SIGTERM, and
// with addresses to hand over.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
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

    std::unique_ptr<QProcess> start(const QStringList& arguments = {},
                                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(channels);
        process->start(dir.filePath(QStringLiteral("tidewatch")), arguments);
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

    // The instance lock of this program folder, as the program names it.
    QString lockPath() const
    {
        const QByteArray folder = (dir.path() + QDir::separator()).toUtf8();
        const QByteArray id = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
        return QDir(runtime).filePath(QStringLiteral("tidewatch-%1.lock").arg(QString::fromLatin1(id)));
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

TEST(HandedAddressProcess, TheFirstStartStaysAsTheInstanceAndTheNextHandsItsAddressOver)
{
    ProgramCopy program;
    ASSERT_TRUE(program.dir.isValid());
    auto first = program.start({QStringLiteral("http://127.0.0.1:9/first.mp4")});
    ASSERT_TRUE(program.waitForLock());
    EXPECT_TRUE(QFile::exists(program.lockPath()));

    auto second = program.start({QStringLiteral("http://127.0.0.1:9/second.mp4"), QStringLiteral("--referer"),
                                 QStringLiteral("http://127.0.0.1:9/page")});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    first->terminate();
    EXPECT_TRUE(first->waitForFinished(20000));
}

TEST(HandedAddressProcess, AnInstanceThatCannotBeReachedIsAFailure)
{
    ProgramCopy program;
    ASSERT_TRUE(program.dir.isValid());
    // A lock held with no program listening behind it.
    QLockFile held(program.lockPath());
    ASSERT_TRUE(held.tryLock(0));
    auto start = program.start({QStringLiteral("http://127.0.0.1:9/clip.mp4")}, QProcess::SeparateChannels);
    ASSERT_TRUE(start->waitForFinished(30000));
    EXPECT_EQ(start->exitCode(), 1);
    EXPECT_TRUE(start->readAllStandardError().contains("The running Tidewatch cannot be reached"));
}

TEST(HandedAddressProcess, ACommandLineThatIsNotAnHttpJobIsRefusedBeforeTheStart)
{
    struct Case {
        QStringList arguments;
        QByteArray said;
    };
    const Case cases[] = {
        {{QStringLiteral("ftp://127.0.0.1/clip.mp4")}, "unsupported scheme \"ftp\""},
        {{QStringLiteral("--bogus"), QStringLiteral("http://127.0.0.1/clip.mp4")}, "Unknown option 'bogus'"},
        {{QStringLiteral("http://127.0.0.1/clip.mp4"), QStringLiteral("--cookie-file"), QStringLiteral("/nonexistent")},
         "cannot be read"},
    };
    ProgramCopy program;
    ASSERT_TRUE(program.dir.isValid());
    for (const Case& c : cases) {
        auto start = program.start(c.arguments, QProcess::SeparateChannels);
        ASSERT_TRUE(start->waitForFinished(20000));
        EXPECT_EQ(start->exitCode(), 2) << c.said.constData();
        EXPECT_TRUE(start->readAllStandardError().contains(c.said)) << c.said.constData();
        // It never became the instance.
        EXPECT_FALSE(QFile::exists(program.lockPath())) << c.said.constData();
    }
}

} // namespace
