#include "download/CRtmpDelegate.h"
#include "download/DownloaderIII.h"
#include "platform/ConsoleTool.h"
#include "platform/ProgramFolder.h"
#include "support/DownloadEventLog.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A program folder whose "rtmp.dll" is a script: it records its arguments (one per
// NUL-terminated entry) and then runs the given shell body ("$6" is the -o file).
class FakeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ProgramFolder::setPath(dir.path());
    }
    void TearDown() override { ProgramFolder::setPath(QString()); }

    void install(const QString& body)
    {
        QFile tool(dir.filePath("rtmp.dll"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
        tool.write(body.toUtf8());
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList arguments() const
    {
        QFile f(dir.filePath("args"));
        if (!f.open(QIODevice::ReadOnly))
            return {"<not run>"};
        QStringList list = QString::fromUtf8(f.readAll()).split(QChar(0));
        list.removeLast();
        return list;
    }
    QTemporaryDir dir;
};

template <typename Source>
using Log = DownloadEventLog<Source>;

// The runs are asynchronous: the tool's end, or the transfer's.
bool waitForEnd(ConsoleTool& tool)
{
    return QTest::qWaitFor([&] { return !tool.Running(); }, 30000);
}

template <typename Source>
bool waitForEnd(const Log<Source>& log)
{
    return QTest::qWaitFor([&] { return log.ended(); }, 30000);
}

ByteCount kb(const char* text)
{
    return *ByteCount::fromDecimalText(QString::fromLatin1(text));
}

TEST_F(FakeTool, EveryValueReachesTheToolAsExactlyOneArgument)
{
    install("echo Download complete\n");
    const QStringList values{QStringLiteral("a b"), QStringLiteral("\"quoted\" 'single'"), QStringLiteral("-o /etc/x"),
                             QStringLiteral(";"), QStringLiteral("$(touch pwned) `id` | & > out"), QStringLiteral("--help")};
    for (const QString& value : values) {
        CRtmpDelegate delegate;
        const QString url = "rtmp://127.0.0.1/vod " + value;
        const QString file = dir.filePath("clip " + QString(value).replace('/', '_') + ".flv");
        delegate.BeginDownload(url, file, value);
        ASSERT_TRUE(waitForEnd(delegate.Runner()));
        EXPECT_EQ(arguments(), (QStringList{"-r", url, "-y", value, "-o", file})) << value.toStdString();
        EXPECT_EQ(delegate.Runner().Program(), dir.filePath("rtmp.dll"));
    }
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

struct RunCase {
    const char* name;
    const char* body;
    QStringList kinds;
    const char* lastCount; // of the last event, in kilobytes
    const char* error;     // part of the error text
};

class RunTable : public FakeTool, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTable, TheRunEndsWithTheRightReport)
{
    install(GetParam().body);
    CRtmpDelegate delegate;
    Log log(delegate);
    delegate.BeginDownload("rtmp://127.0.0.1/vod", dir.filePath("out.flv"), "clip");
    ASSERT_TRUE(waitForEnd(delegate.Runner()));
    EXPECT_EQ(log.kinds(), GetParam().kinds);
    ASSERT_FALSE(log.list.empty());
    if (GetParam().lastCount) {
        EXPECT_EQ(log.list.back().count, kb(GetParam().lastCount));
    }
    if (GetParam().error) {
        EXPECT_TRUE(log.list.back().text.contains(GetParam().error)) << log.list.back().text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rtmp, RunTable,
    ::testing::Values(
        RunCase{"complete",
                "printf 'RTMPDump v2.4\\n'; sleep 0.2; printf '\\r1234.567 kB / 1.00 sec'; sleep 0.2;"
                "printf '\\r5000.000 kB / 2.00 sec\\nDownload complete\\n'\n",
                {"progress", "progress", "complete"}, "5000", nullptr},
        RunCase{"completion_in_a_chunk_of_its_own",
                "printf '\\r5000.5 kB / 2.00 sec'; sleep 0.2; printf 'Download complete\\n'\n",
                {"progress", "complete"}, "5000.5", nullptr},
        RunCase{"incomplete",
                "printf '\\r45.458 kB / 2.90 sec (96.6%%)'; sleep 0.2;"
                "printf '\\nDownload may be incomplete (downloaded about 96.60%%), try resuming\\n'; exit 2\n",
                {"progress", "progress", "error"}, nullptr, "(exit status 2): Download may be incomplete"},
        RunCase{"complete_text_but_failing_status", "printf '\\r10.0 kB / 1 sec\\nDownload complete\\n'; exit 1\n",
                {"error"}, nullptr, "exit status 1"},
        RunCase{"killed", "printf '\\r10.0 kB / 1 sec'; sleep 0.2; kill -9 $$\n", {"progress", "error"}, nullptr,
                "stopped by a signal"},
        RunCase{"silent", "exit 0\n", {"error"}, nullptr, "did not complete"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeTool, AMissingToolIsAnErrorWithTheRunnersMessage)
{
    CRtmpDelegate delegate;
    Log log(delegate);
    QStringList messages;
    QObject::connect(&delegate.Runner(), &ConsoleTool::cannotStart, &delegate, [&](const QString& m) { messages << m; });
    delegate.BeginDownload("rtmp://127.0.0.1/vod", dir.filePath("out.flv"), "clip");
    EXPECT_EQ(messages, QStringList{"File or command not found"});
    ASSERT_EQ(log.kinds(), QStringList{"error"});
    EXPECT_TRUE(log.list[0].text.startsWith("File or command not found"));
}

TEST_F(FakeTool, CancelStopsTheToolAndReportsTheLastSize)
{
    install("printf '\\r300.5 kB / 1 sec'; sleep 0.2; printf 'Connecting ...\\n'; exec sleep 60\n");
    for (const char* cancelOn : {"300.5", "0"}) {
        CRtmpDelegate delegate;
        Log log(delegate);
        QObject::connect(&delegate, &CRtmpDelegate::DownloadProgress, &delegate, [&](ByteCount c) {
            if (c == kb(cancelOn))
                delegate.CancelDownload();
        });
        delegate.BeginDownload("rtmp://127.0.0.1/vod", dir.filePath("out.flv"), "clip");
        ASSERT_TRUE(waitForEnd(delegate.Runner()));
        EXPECT_EQ(log.kinds().last(), "cancelled");
        EXPECT_EQ(log.list.back().count, kb(cancelOn));
        EXPECT_FALSE(delegate.Runner().ExitedNormally());
    }
}

TEST_F(FakeTool, SizeIsNeverKnownInAdvance)
{
    CRtmpDelegate delegate;
    EXPECT_EQ(delegate.GetURLFileSize(), ByteCount::fromWhole(-1));
}

// The download control on top of the delegate: bytes instead of kilobytes, and the
// target replaced only when the tool succeeded.
class RtmpTransfer : public FakeTool {
protected:
    QByteArray target() const
    {
        QFile f(dir.filePath("clip.flv"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files);
        for (const char* ours : {"clip.flv", "rtmp.dll", "args"})
            names.removeAll(ours);
        return names;
    }
};

TEST_F(RtmpTransfer, ReportsBytesAndMovesTheToolsFileIntoPlace)
{
    install("printf '\\r1234.5 kB / 1 sec'; sleep 0.2; printf 'stream bytes' > \"$6\"; printf '\\r2000 kB / 2 sec\\nDownload complete\\n'\n");
    DownloaderIII d;
    Log log(d);
    d.BeginDownload("rtmp://127.0.0.1/vod", dir.filePath("clip.flv"), "clip");
    ASSERT_TRUE(waitForEnd(log));
    EXPECT_EQ(log.kinds(), (QStringList{"progress", "complete"}));
    EXPECT_EQ(log.list[0].count, ByteCount::fromWhole(1264128));
    EXPECT_EQ(log.list[1].count, ByteCount::fromWhole(2000 * 1024));
    EXPECT_TRUE(d.IsRtmp);
    EXPECT_EQ(d.FileSize(), ByteCount{});
    EXPECT_EQ(target(), "stream bytes");
    EXPECT_EQ(leftovers(), QStringList());
    // The tool wrote beside the target, never to the target itself.
    EXPECT_NE(arguments().value(5), dir.filePath("clip.flv"));
    EXPECT_EQ(QFileInfo(arguments().value(5)).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

// A failed or cancelled run leaves its own target empty, and never touches a file that was
// under the name before it (it may be the user's).
TEST_F(RtmpTransfer, FailureAndCancelLeaveTheTargetEmptyAndAnOlderFileAsItWas)
{
    install("printf 'partial' > \"$6\"; printf '\\r1.5 kB / 1 sec'; sleep 0.2; printf 'Download may be incomplete\\n'; exit 2\n");
    DownloaderIII failing;
    Log failLog(failing);
    failing.BeginDownload("rtmp://127.0.0.1/vod", dir.filePath("clip.flv"), "clip");
    ASSERT_TRUE(waitForEnd(failLog));
    EXPECT_EQ(failLog.kinds().last(), "error");
    EXPECT_EQ(target(), "");
    EXPECT_EQ(leftovers(), QStringList());

    install("printf 'partial' > \"$6\"; printf '\\r1.5 kB / 1 sec'; exec sleep 60\n");
    {
        QFile old(dir.filePath("clip.flv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("older content");
    }
    DownloaderIII cancelled;
    Log cancelLog(cancelled);
    QObject::connect(&cancelled, &DownloaderIII::DownloadProgress, &cancelled, [&](ByteCount) {
        EXPECT_TRUE(cancelled.CancelAllDownload(true));
    });
    cancelled.BeginDownload("rtmp://127.0.0.1/vod", dir.filePath("clip.flv"), "clip");
    ASSERT_TRUE(waitForEnd(cancelLog));
    EXPECT_EQ(cancelLog.kinds(), (QStringList{"progress", "cancelled"}));
    EXPECT_EQ(cancelLog.list.back().count, ByteCount::fromWhole(1536));
    EXPECT_TRUE(cancelled.Aborted);
    EXPECT_EQ(target(), "older content");
    EXPECT_EQ(leftovers(), QStringList());
}

} // namespace
