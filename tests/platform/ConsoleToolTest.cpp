#include "platform/ConsoleTool.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

const QString Shell = QStringLiteral("/bin/sh");

// What a run told, in order: "line:..." for each line, then "ended:<code>:<normal>".
struct Events {
    explicit Events(ConsoleTool& tool)
    {
        QObject::connect(&tool, &ConsoleTool::line, &tool, [this](const QString& l) { list << "line:" + l; });
        QObject::connect(&tool, &ConsoleTool::ended, &tool, [this](int code, bool normal) {
            list << QStringLiteral("ended:%1:%2").arg(code).arg(normal);
        });
    }
    bool ended() const { return !list.isEmpty() && list.last().startsWith("ended:"); }
    QStringList list;
};

bool waitForEnd(const Events& events)
{
    return QTest::qWaitFor([&] { return events.ended(); }, 20000);
}

struct ProcessState {
    QByteArray name;
    char state = 0;
    pid_t parent = 0;
};

// A process as /proc/<pid>/stat tells it; none once it is gone.
std::optional<ProcessState> stateOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return std::nullopt;
    return ProcessState{stat.mid(open + 1, close - open - 1), rest[0].at(0), pid_t(rest[1].toInt())};
}

// A child of parent with that command name, or 0.
pid_t childNamed(pid_t parent, const QByteArray& name)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : pids) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const std::optional<ProcessState> state = stateOf(pid);
        if (state && state->parent == parent && state->name == name)
            return pid;
    }
    return 0;
}

// Gone, or a zombie nobody reaped yet: either way it no longer runs.
bool runs(pid_t pid)
{
    const std::optional<ProcessState> state = stateOf(pid);
    return state && state->state != 'Z' && state->state != 'X';
}

} // namespace

TEST(ConsoleTool, StartReturnsAtOnceAndTheRunEndsLaterWithItsExitStatus)
{
    ConsoleTool tool;
    Events events(tool);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(tool.start(Shell, {"-c", "sleep 0.5; echo done; exit 3"}));
    EXPECT_LT(clock.elapsed(), 400);
    EXPECT_TRUE(tool.Running());
    EXPECT_TRUE(events.list.isEmpty());
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.list, (QStringList{"line:done", "ended:3:1"}));
    EXPECT_FALSE(tool.Running());
    EXPECT_EQ(tool.ExitCode(), 3);
    EXPECT_EQ(tool.Outputs(), "done\n");
}

TEST(ConsoleTool, LinesEndAtNewLineCarriageReturnOrBothEvenAcrossChunks)
{
    ConsoleTool tool;
    Events events(tool);
    QStringList chunks;
    QObject::connect(&tool, &ConsoleTool::output, &tool, [&](const QString& c) { chunks << c; });
    // A progress line rewritten with "\r", a Windows line end split between two writes,
    // a line longer than a chunk, and a last line without its end.
    const QString longLine(600, u'x');
    ASSERT_TRUE(tool.start(Shell, {"-c", "printf '1 kB\\r2 kB\\r'; printf 'a\\r'; sleep 0.1; printf '\\nb\\n%s\\nlast' " + longLine}));
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_EQ(events.list, (QStringList{"line:1 kB", "line:2 kB", "line:a", "line:b", "line:" + longLine, "line:last",
                                        "ended:0:1"}));
    for (const QString& chunk : chunks)
        EXPECT_LE(chunk.size(), ConsoleTool::ChunkSize);
    EXPECT_EQ(chunks.join(QString()), tool.Outputs());
}

TEST(ConsoleTool, StopEndsTheProgramAndTheEndIsStillTold)
{
    ConsoleTool tool;
    Events events(tool);
    ASSERT_TRUE(tool.start(Shell, {"-c", "echo started; exec sleep 60"}));
    QObject::connect(&tool, &ConsoleTool::line, &tool, [&](const QString&) { tool.stop(); });
    ASSERT_TRUE(waitForEnd(events));
    EXPECT_TRUE(events.list.last().endsWith(":0")) << events.list.last().toStdString();
    EXPECT_FALSE(tool.ExitedNormally());
    tool.stop(); // nothing runs: nothing happens
    EXPECT_EQ(events.list.size(), 2);
}

// finish asks the program to end: one that ends on the request finishes its work and exits
// by itself; one that ignores it is killed after the grace time.
TEST(ConsoleTool, FinishAsksTheProgramToEndAndKillsItAfterTheGrace)
{
    const struct {
        const char* script;
        QStringList told;
        bool killed;
    } cases[] = {
        {"trap 'echo closing; exit 0' TERM; echo up; while :; do sleep 0.05; done", {"line:up", "line:closing", "ended:0:1"},
         false},
        {"trap '' TERM; echo up; while :; do sleep 0.05; done", {"line:up"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ConsoleTool tool;
        Events events(tool);
        ASSERT_TRUE(tool.start(Shell, {"-c", c.script}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.list.contains("line:up"); }, 10000));
        QElapsedTimer clock;
        clock.start();
        tool.finish(700);
        ASSERT_TRUE(waitForEnd(events));
        if (c.killed) {
            EXPECT_EQ(events.list.mid(0, events.list.size() - 1), c.told);
            EXPECT_FALSE(tool.ExitedNormally());
            EXPECT_GE(clock.elapsed(), 650) << "killed only after the grace time";
        } else {
            EXPECT_EQ(events.list, c.told);
            EXPECT_LT(clock.elapsed(), 700) << "ended on the request, not by the kill";
        }
    }
}

TEST(ConsoleTool, ARunThatCannotStartSaysWhyAndNothingElse)
{
    ConsoleTool tool;
    Events events(tool);
    QSignalSpy refused(&tool, &ConsoleTool::cannotStart);
    EXPECT_FALSE(tool.start(QString(), {}));
    EXPECT_EQ(tool.LastMessage(), "Command Line empty");
    EXPECT_FALSE(tool.start(QStringLiteral("/nonexistent/tool"), {}));
    EXPECT_EQ(tool.LastMessage(), "File or command not found");
    EXPECT_EQ(refused.size(), 2);
    QTest::qWait(50);
    EXPECT_TRUE(events.list.isEmpty());
}

TEST(ConsoleTool, AToolDeletedLaterFromItsOwnHandlerEndsItsProgram)
{
    auto* tool = new ConsoleTool;
    QPointer<ConsoleTool> watch(tool);
    qint64 pid = 0;
    QObject::connect(tool, &ConsoleTool::line, tool, [&](const QString& line) {
        pid = line.toLongLong();
        tool->deleteLater();
    });
    ASSERT_TRUE(tool->start(Shell, {"-c", "echo $$; exec sleep 60"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 20000));
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the program still runs";
}

// A program killed outright leaves no tool behind: the converter adapter it started and
// the ffmpeg the adapter runs end within seconds, not after the minute they were asked to
// record.
TEST(ConsoleTool, ToolsEndWhenTheProgramThatStartedThemIsKilled)
{
    QTemporaryDir dir;
    QProcess holder;
    holder.start(QStringLiteral(TW_CONSOLE_TOOL_HOLDER),
                 {QStringLiteral(TW_PROGRAM_DIR "avformat.dll"), "-re", "-f", "lavfi", "-i",
                  "testsrc=size=160x120:rate=10", "-t", "60", "-y", dir.filePath("out.mp4")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(holder.readLine(), "started\n") << holder.readAllStandardError().toStdString();
    pid_t adapter = 0;
    pid_t ffmpeg = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        adapter = childNamed(pid_t(holder.processId()), "avformat.dll");
        ffmpeg = adapter ? childNamed(adapter, "ffmpeg") : 0;
        return ffmpeg != 0;
    }, 10000)) << "the adapter runs ffmpeg";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(dir.filePath("out.mp4")).size() > 0; }, 10000))
        << "ffmpeg records";

    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runs(adapter) && !runs(ffmpeg); }, 5000))
        << "adapter runs: " << runs(adapter) << ", ffmpeg runs: " << runs(ffmpeg);
}
