#include "platform/ConsoleTool.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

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
