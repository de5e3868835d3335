#include "platform/CDOSOutputs.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Shell = QStringLiteral("/bin/sh");

// Records the runner's events as "chunk:<text>", "over" and "message:<text>".
struct Recorder {
    explicit Recorder(CDOSOutputs& runner)
    {
        QObject::connect(&runner, &CDOSOutputs::ReceiveOutputs, &runner, [this](const QString& c) {
            events.push_back(QStringLiteral("chunk:") + c);
            chunkSizes.push_back(c.size());
        });
        QObject::connect(&runner, &CDOSOutputs::CommandOver, &runner, [this] { events.push_back(QStringLiteral("over")); });
        QObject::connect(&runner, &CDOSOutputs::Message, &runner,
                         [this](const QString& m) { events.push_back(QStringLiteral("message:") + m); });
    }
    QStringList events;
    std::vector<qsizetype> chunkSizes;
};

struct ChunkCase {
    const char* name;
    QString script;
    std::vector<qsizetype> sizes;
};

class ChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkTest, ChunksEndWithOneEmptyChunkThenCommandOver)
{
    CDOSOutputs runner;
    Recorder rec(runner);
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"), GetParam().script});
    EXPECT_EQ(rec.chunkSizes, GetParam().sizes);
    ASSERT_FALSE(rec.events.isEmpty());
    EXPECT_EQ(rec.events.last(), "over");
    EXPECT_EQ(rec.events.count("over"), 1);
    EXPECT_FALSE(runner.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Runner, ChunkTest,
    ::testing::Values(ChunkCase{"silent", QStringLiteral("exit 0"), {0}},
                      ChunkCase{"six_hundred_bytes", QStringLiteral("head -c 600 /dev/zero | tr '\\0' x"), {256, 256, 88, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CDOSOutputs, StandardErrorAndOutputArriveInWritingOrder)
{
    CDOSOutputs runner;
    Recorder rec(runner);
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"),
                                  QStringLiteral("echo out1; echo err1 >&2; echo out2; sleep 0.1; echo err2 >&2")});
    const QString expected = QStringLiteral("out1\nerr1\nout2\nerr2\n");
    EXPECT_EQ(runner.Outputs(), expected);
    QString joined;
    for (const QString& e : rec.events)
        if (e.startsWith("chunk:"))
            joined += e.mid(6);
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(rec.events.mid(rec.events.size() - 2), (QStringList{"chunk:", "over"}));
}

TEST(CDOSOutputs, ReportsExitStatusOfTheProgram)
{
    CDOSOutputs runner;
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("exit 3")});
    EXPECT_EQ(runner.ExitCode(), 3);
    EXPECT_TRUE(runner.ExitedNormally());
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("exit 0")});
    EXPECT_EQ(runner.ExitCode(), 0);
}

TEST(CDOSOutputs, StopProcessEndsARunningProgramAndTheCallReturns)
{
    CDOSOutputs runner;
    Recorder rec(runner);
    QObject::connect(&runner, &CDOSOutputs::ReceiveOutputs, &runner, [&](const QString& chunk) {
        if (chunk.contains("started"))
            runner.StopProcess();
    });
    QElapsedTimer clock;
    clock.start();
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("echo started; exec sleep 60")});
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(runner.ExitedNormally());
    EXPECT_FALSE(runner.Active());
    EXPECT_EQ(rec.events, (QStringList{"chunk:started\n", "chunk:", "over"}));
}

TEST(CDOSOutputs, StopProcessWithoutARunningProgramDoesNothing)
{
    CDOSOutputs runner;
    Recorder rec(runner);
    runner.StopProcess();
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("echo done")});
    const QStringList afterRun = rec.events;
    runner.StopProcess();
    EXPECT_EQ(rec.events, afterRun);
    EXPECT_EQ(runner.Outputs(), "done\n");
    EXPECT_TRUE(runner.ExitedNormally());
}

TEST(CDOSOutputs, AnEmptyArgumentRunsTheStoredCommandAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("runs");
    CDOSOutputs runner;
    runner.SetCommand(Shell, {QStringLiteral("-c"), QStringLiteral("echo run >> \"$0\"; wc -l < \"$0\""), log});
    const QString stored = runner.CommandLine();
    runner.ExecuteCommand();
    runner.ExecuteCommand(QString());
    EXPECT_EQ(runner.CommandLine(), stored);
    EXPECT_EQ(runner.Outputs().trimmed(), "2");
}

TEST(CDOSOutputs, ACommandLineTextIsSplitIntoWordsWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDOSOutputs runner;
    // A shell would create the file; split into words, ";" and "touch" are plain arguments.
    const QString marker = dir.filePath("made");
    runner.ExecuteCommand(QStringLiteral("/bin/echo \"two words\" ; touch ") + marker);
    EXPECT_EQ(runner.Outputs(), "two words ; touch " + marker + "\n");
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(CDOSOutputs, EveryArgumentReachesTheProgramAsOneArgument)
{
    const QStringList values{QStringLiteral("a b"), QStringLiteral("\"quoted\" 'too'"), QStringLiteral("-o /etc/x"),
                             QStringLiteral(";"), QStringLiteral("$(id) `id` | &")};
    CDOSOutputs runner;
    runner.ExecuteCommand(Shell, QStringList{QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\""), QStringLiteral("sh")} + values);
    QString expected;
    for (const QString& v : values)
        expected += u'[' + v + u']';
    EXPECT_EQ(runner.Outputs(), expected);
}

struct MessageCase {
    const char* name;
    QString program;
    QString message;
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, ARunThatCannotStartGivesItsMessageAndNoEvent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath("not-a-program"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    CDOSOutputs runner;
    Recorder rec(runner);
    QString program = GetParam().program;
    program.replace("<dir>", dir.path());
    runner.ExecuteCommand(program, {});
    EXPECT_EQ(rec.events, QStringList{"message:" + GetParam().message});
    EXPECT_EQ(runner.LastMessage(), GetParam().message);
    EXPECT_FALSE(runner.ExitedNormally());
}

INSTANTIATE_TEST_SUITE_P(
    Runner, MessageTest,
    ::testing::Values(MessageCase{"empty", QString(), "Command Line empty"},
                      MessageCase{"missing_file", "<dir>/nothing-here", "File or command not found"},
                      MessageCase{"missing_command", "tw-no-such-command-anywhere", "File or command not found"},
                      MessageCase{"not_executable", "<dir>/not-a-program", "File or command not found"},
                      MessageCase{"a_folder", "<dir>", "File or command not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CDOSOutputs, NoFreeDescriptorGivesCreatePipeFailedWithTheErrorNumber)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> held;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        held.push_back(fd);
    }
    CDOSOutputs runner;
    Recorder rec(runner);
    runner.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("exit 0")});
    for (int fd : held)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(rec.events, QStringList{"message:CreatePipe failed. Error: " + QString::number(EMFILE)});
}

TEST(CDOSOutputs, RunsNestInsideAHandlerAndEachEndsWhenItsProgramEnds)
{
    CDOSOutputs outer;
    CDOSOutputs inner;
    QStringList outerEvents, innerEvents, ends;
    QObject::connect(&outer, &CDOSOutputs::ReceiveOutputs, &outer, [&](const QString& chunk) {
        outerEvents << chunk;
        if (chunk.contains("a1"))
            inner.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.2; echo b")});
    });
    QObject::connect(&outer, &CDOSOutputs::CommandOver, &outer, [&] { ends << "outer"; });
    QObject::connect(&inner, &CDOSOutputs::ReceiveOutputs, &inner, [&](const QString& chunk) { innerEvents << chunk; });
    QObject::connect(&inner, &CDOSOutputs::CommandOver, &inner, [&] { ends << "inner"; });
    outer.ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("echo a1; sleep 0.1; echo a2")});
    // The outer program's output may arrive while the inner call runs; each keeps its order.
    EXPECT_EQ(outerEvents, (QStringList{"a1\n", "a2\n", ""}));
    EXPECT_EQ(innerEvents, (QStringList{"b\n", ""}));
    // The outer program ends first; its end is not held back by the inner call.
    EXPECT_EQ(ends, (QStringList{"outer", "inner"}));
}

TEST(CDOSOutputs, ARunnerDestroyedByItsOwnHandlerEndsTheProgramAndTheCallReturns)
{
    auto* runner = new CDOSOutputs;
    QPointer<CDOSOutputs> watch(runner);
    qint64 pid = 0;
    QObject::connect(runner, &CDOSOutputs::ReceiveOutputs, runner, [&](const QString& chunk) {
        if (!chunk.isEmpty()) {
            pid = chunk.trimmed().toLongLong();
            delete runner;
        }
    });
    runner->ExecuteCommand(Shell, {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 60")});
    EXPECT_TRUE(watch.isNull());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the program still runs";
}

} // namespace
