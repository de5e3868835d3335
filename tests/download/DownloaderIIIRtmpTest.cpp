// RTMP transfers end to end: DownloaderIII runs the program folder's "rtmp.dll" (the
// rtmpdump launcher) against nginx's RTMP module on 127.0.0.1:1935.
#include "download/DownloaderIII.h"
#include "platform/ProgramFolder.h"
#include "support/DownloadEventLog.h"
#include "support/FileSizeLimit.h"
#include "support/NginxRtmpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The stream is noisy (about 14 MB) so that the tool reports progress while it runs.
// A play path with blanks, quotes and an option inside it: it must reach the tool as one
// argument for the stream to be found at all.
const QString OddName = QStringLiteral("my clip -o 'x' \"y\".flv");

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class RtmpEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<QTemporaryDir>();
        QString problem;
        if (!media->isValid() || !makeTestFlv(media->filePath("clip.flv"), 8, QStringLiteral("320x240"), &problem, true)) {
            setupProblem = QStringLiteral("cannot make the test stream: ") + problem;
            return;
        }
        source = contentOf(media->filePath("clip.flv"));
        QFile::copy(media->filePath("clip.flv"), media->filePath(OddName));
        server = std::make_unique<NginxRtmpServer>();
        if (!server->start(media->path()))
            setupProblem = server->problem();
    }
    static void TearDownTestSuite()
    {
        server.reset();
        media.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(setupProblem.isEmpty()) << setupProblem.toStdString();
        ASSERT_TRUE(QFile::exists(QStringLiteral(TW_PROGRAM_DIR "rtmp.dll")));
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath("saved clip.flv");
    }
    void TearDown() override { ProgramFolder::setPath(QString()); }

    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("saved clip.flv");
        return names;
    }

    static inline std::unique_ptr<QTemporaryDir> media;
    static inline std::unique_ptr<NginxRtmpServer> server;
    static inline QString setupProblem;
    static inline QByteArray source;
    QTemporaryDir dir;
    QString target;
};

// The transfer runs without blocking the caller: its end comes later.
bool waitForEnd(const DownloadEventLog<DownloaderIII>& log)
{
    return QTest::qWaitFor([&] { return log.ended(); }, 60000);
}

TEST_F(RtmpEndToEnd, TheStreamArrivesByteForByteWithProgressInBytes)
{
    for (const QString& playPath : {QStringLiteral("clip.flv"), OddName}) {
        SCOPED_TRACE(playPath.toStdString());
        DownloaderIII d;
        DownloadEventLog log(d);
        d.BeginDownload(NginxRtmpServer::applicationUrl(), target, playPath);
        ASSERT_TRUE(waitForEnd(log));
        ASSERT_EQ(log.phases(), (QStringList{"progress", "complete"})) << (log.list.empty() ? "" : log.list.back().text.toStdString());
        EXPECT_EQ(contentOf(target), source);
        EXPECT_EQ(leftovers(), QStringList());

        // The tool prints kilobytes with three decimals; times 1024 they land within a byte
        // of the real size.
        const ByteCount size = ByteCount::fromWhole(source.size());
        const ByteCount complete = log.list.back().count;
        EXPECT_LE(std::llabs(complete.raw - size.raw), ByteCount::Scale) << complete << " for " << size;
        ByteCount previous;
        bool midway = false;
        for (const auto& e : log.list) {
            if (e.kind != "progress" || e.count == ByteCount{})
                continue; // a banner chunk reports 0
            EXPECT_GE(e.count, previous);
            previous = e.count;
            midway = midway || (e.count > ByteCount{} && e.count < size);
        }
        EXPECT_TRUE(midway) << "no report while the stream was running";
        EXPECT_TRUE(d.IsRtmp);
    }
}

// A file already under the target's name may be the user's: it is never truncated.
TEST_F(RtmpEndToEnd, ACancelMidwayStopsTheToolAndLeavesAFileUnderTheTargetsNameAsItWas)
{
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older content");
    old.close();
    DownloaderIII d;
    DownloadEventLog log(d);
    ByteCount cancelledAt;
    QObject::connect(&d, &DownloaderIII::DownloadProgress, &d, [&](ByteCount c) {
        if (c > ByteCount{} && !d.Cancelled) {
            cancelledAt = c;
            EXPECT_TRUE(d.CancelAllDownload(false));
        }
    });
    d.BeginDownload(NginxRtmpServer::applicationUrl(), target, "clip.flv");
    ASSERT_TRUE(waitForEnd(log));
    EXPECT_EQ(log.phases(), (QStringList{"progress", "cancelled"}));
    EXPECT_EQ(log.list.back().count, cancelledAt);
    EXPECT_GT(cancelledAt, ByteCount{});
    EXPECT_LT(cancelledAt, ByteCount::fromWhole(source.size()));
    EXPECT_TRUE(d.Cancelled);
    EXPECT_FALSE(d.Aborted);
    EXPECT_EQ(contentOf(target), QByteArray("older content"));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(RtmpEndToEnd, AFullDiskIsAnErrorAndLeavesTheTargetEmpty)
{
    DownloaderIII d;
    DownloadEventLog log(d);
    {
        const FileSizeLimit limit(1024 * 1024); // the tool inherits it
        ASSERT_TRUE(limit.active());
        d.BeginDownload(NginxRtmpServer::applicationUrl(), target, "clip.flv");
    }
    ASSERT_TRUE(waitForEnd(log));
    EXPECT_EQ(log.kinds().filter("complete"), QStringList());
    ASSERT_EQ(log.kinds().last(), "error");
    EXPECT_TRUE(log.list.back().text.contains("Failed writing")) << log.list.back().text.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray(""));
    EXPECT_EQ(leftovers(), QStringList());
}

struct FailureCase {
    const char* name;
    QString url;
    QString playPath;
    const char* error; // part of the error text: the tool's last words
};

class RtmpFailure : public RtmpEndToEnd, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RtmpFailure, IsAnErrorAndNeverACompletion)
{
    DownloaderIII d;
    DownloadEventLog log(d);
    d.BeginDownload(GetParam().url, target, GetParam().playPath);
    ASSERT_TRUE(waitForEnd(log));
    EXPECT_EQ(log.kinds().filter("complete"), QStringList());
    EXPECT_EQ(log.kinds().last(), "error");
    EXPECT_TRUE(log.list.back().text.contains(GetParam().error)) << log.list.back().text.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray(""));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(QFile::exists("/etc/x"));
}

INSTANTIATE_TEST_SUITE_P(
    Rtmp, RtmpFailure,
    ::testing::Values(
        FailureCase{"unknown_stream", NginxRtmpServer::applicationUrl(), "nosuch.flv", "StreamNotFound"},
        FailureCase{"option_in_play_path", NginxRtmpServer::applicationUrl(), "-o /etc/x", "StreamNotFound"},
        FailureCase{"nobody_listening", "rtmp://127.0.0.1:9/vod", "clip.flv", "exit status"},
        FailureCase{"not_an_address", "not an address", "clip.flv", "exit status"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
