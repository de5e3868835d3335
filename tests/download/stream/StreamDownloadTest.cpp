// Streams made by ffmpeg, served on 127.0.0.1 by tests/support/stream-server.py, read and
// saved by StreamReader and StreamDownload through the program folder's converter adapter;
// the files are checked with ffprobe and decoded.
#include "StreamSuite.h"

#include "download/stream/HlsSegmentFetcher.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamReader.h"
#include "download/stream/StreamTool.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "support/StreamServer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The command lines (words joined by spaces) of the processes whose command line names `text`.
QSet<QString> commandLinesNaming(const QString& text)
{
    QSet<QString> found;
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        QFile file("/proc/" + pid + "/cmdline");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(file.readAll()).replace(QChar(0), QChar(' ')).trimmed();
        if (line.contains(text))
            found.insert(line);
    }
    return found;
}

struct Outcome {
    bool finished = false;
    QString reason;
};

class StreamDownloadTest : public StreamSuite {
protected:
    static void SetUpTestSuite()
    {
        serve({StreamFixtures::makeHlsMaster, StreamFixtures::makeAesHls, StreamFixtures::makeDash,
               StreamFixtures::makeProtectedHls, StreamFixtures::makeBrokenHls},
              {"--guard", "/secure/", "token=s3cret", "http://page.example/", "--flaky", "v1/s002.ts", "2"});
    }

    static Outcome run(StreamDownload& download, int timeoutMs = 60000)
    {
        QSignalSpy finished(&download, &StreamDownload::finished);
        QSignalSpy failed(&download, &StreamDownload::failed);
        download.start();
        for (int waited = 0; waited < timeoutMs && finished.isEmpty() && failed.isEmpty(); waited += 100)
            finished.wait(100);
        EXPECT_FALSE(!finished.isEmpty() && !failed.isEmpty()) << "one end only";
        return {!finished.isEmpty(), failed.isEmpty() ? QString() : failed.first().first().toString()};
    }

    StreamSetup setupFor(const StreamInfo& info, const QString& name, int quality = 0) const
    {
        return {info, quality, PageHeaders, m_out.filePath(name), 6, 5000};
    }

    static QStringList requestsUnder(const QString& prefix)
    {
        QStringList found;
        for (const QString& r : s_server->requests()) {
            if (r.startsWith(prefix))
                found << r;
        }
        return found;
    }
};

TEST_F(StreamDownloadTest, MasterPlaylistChosenVariantWithItsAudioGroup)
{
    const StreamInfo info = read("/hls/master.m3u8");
    ASSERT_EQ(info.qualities.size(), 3) << "two pictures and the audio alone";
    EXPECT_EQ(info.qualities[0].height, 360) << "highest first";
    EXPECT_EQ(info.qualities[2].height, 0);
    EXPECT_TRUE(info.qualities[2].audioPlaylist.isEmpty()) << "its own playlist is its audio";
    EXPECT_FALSE(info.qualities[0].audioPlaylist.isEmpty());
    EXPECT_NEAR(info.duration, StreamFixtures::SourceSeconds, 0.2);
    EXPECT_FALSE(info.live);
    EXPECT_GT(info.estimatedBytes(0), info.estimatedBytes(1));

    // The lower variant: its segment s002 answers 503 twice before it comes.
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "low.mp4", 1));
    const Outcome outcome = run(download);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    expectPlayable(m_out.filePath("low.mp4"), "video:h264:320x180");
    EXPECT_EQ(requestsUnder("/hls/v1/s002.ts").size(), 3) << "tried again after failures";
    EXPECT_TRUE(requestsUnder("/hls/v0/").isEmpty()) << "the other variant is not fetched";
    EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(m_out.filePath("low.mp4")))) << "segments cleared";

    StreamDownload high(setupFor(info, "high.mp4", 0));
    ASSERT_TRUE(run(high).finished);
    expectPlayable(m_out.filePath("high.mp4"), "video:h264:640x360");
}

TEST_F(StreamDownloadTest, AesStreamNeedsThePagesCookieAndReferrer)
{
    // Without the page's headers the playlist itself is refused.
    StreamReader reader;
    QSignalSpy failed(&reader, &StreamReader::failed);
    reader.read(s_server->url("/secure/index.m3u8"), {});
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.first().first().toString().contains("403")) << failed.first().first().toString().toStdString();

    const StreamInfo info = read("/secure/index.m3u8");
    EXPECT_FALSE(info.isProtected) << "AES-128 with a key file is ours to decrypt";
    StreamSetup bare = setupFor(info, "bare.mp4");
    bare.headers = {{"Cookie", "token=s3cret"}}; // no referrer: every segment is refused
    StreamDownload refused(bare);
    const Outcome no = run(refused);
    EXPECT_FALSE(no.finished);
    EXPECT_TRUE(no.reason.contains("403")) << no.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("bare.mp4"))) << "nothing under the target name";

    s_server->clearRequests();
    StreamDownload download(setupFor(info, "secure.mp4"));
    const Outcome outcome = run(download);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    expectPlayable(m_out.filePath("secure.mp4"), "video:h264:320x240");
    EXPECT_EQ(requestsUnder("/secure/key.bin").size(), 1) << "the key fetched once, with the headers";
    for (const QString& r : requestsUnder("/secure/"))
        EXPECT_TRUE(r.endsWith(" 200")) << r.toStdString();
}

TEST_F(StreamDownloadTest, DashThroughFfmpegWithSeparateAudioAndThePagesHeaders)
{
    const StreamInfo info = read("/secure/dash/stream.mpd");
    ASSERT_EQ(info.kind, StreamInfo::Dash);
    ASSERT_EQ(info.qualities.size(), 2);
    EXPECT_EQ(info.qualities[0].height, 360);
    EXPECT_GE(info.qualities[0].dashAudio, 0);
    EXPECT_NEAR(info.duration, StreamFixtures::SourceSeconds, 0.2);

    // Each answer waits, so that ffmpeg can be watched while it reads: the cookie is on no
    // command line of the adapter or of ffmpeg, and the list that holds it is private.
    StreamServer slow;
    ASSERT_TRUE(slow.start(s_root->path(), {"--guard", "/secure/", "token=s3cret", "http://page.example/", "--delay-ms", "50"}))
        << slow.problem().toStdString();
    StreamInfo slowInfo = info;
    slowInfo.address = slow.url("/secure/dash/stream.mpd");
    const StreamSetup setup = setupFor(slowInfo, "dash.mp4", 1);
    QSet<QString> commandLines;
    QSet<int> listRights;
    QTimer watch;
    watch.callOnTimeout([&] {
        commandLines.unite(commandLinesNaming(m_out.path()));
        const QFileInfo list(StreamDownload::dashInputList(setup.target));
        if (list.exists()) // the owner's, the group's and the others' rights
            listRights.insert(int(list.permissions()) & 0x7077);
    });
    watch.start(10);
    StreamDownload download(setup);
    QSignalSpy progress(&download, &StreamDownload::progress);
    const Outcome outcome = run(download);
    watch.stop();
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    expectPlayable(setup.target, "video:h264:320x180");
    EXPECT_FALSE(progress.isEmpty()) << "positions from ffmpeg's progress";
    const QStringList requests = slow.requests();
    EXPECT_GT(requests.size(), 6) << "the manifest and the segments";
    for (const QString& r : requests) // ffmpeg asks past the last templated segment: 404 there
        EXPECT_FALSE(r.endsWith(" 403")) << "ffmpeg sent the cookie and referrer: " << r.toStdString();

    ASSERT_EQ(commandLines.size(), 2) << QStringList(commandLines.values()).join('\n').toStdString();
    for (const QString& line : commandLines) {
        EXPECT_TRUE(line.startsWith("ffmpeg ") || line.startsWith(StreamTool::program())) << line.toStdString();
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
    }
    EXPECT_EQ(listRights, QSet<int>{int(QFileDevice::ReadOwner | QFileDevice::WriteOwner)});
    EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(setup.target))) << "the list goes with the job";
}

TEST_F(StreamDownloadTest, ProtectedStreamIsOfferedButNeverStarted)
{
    const StreamInfo info = read("/protected/index.m3u8");
    EXPECT_TRUE(info.isProtected);
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "protected.mp4"));
    const Outcome outcome = run(download, 5000);
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.reason.contains("protected")) << outcome.reason.toStdString();
    EXPECT_TRUE(s_server->requests().isEmpty()) << "not one request";
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("protected.mp4")));
}

TEST_F(StreamDownloadTest, AMissingSegmentFailsWithItsReasonAndLeavesNoTarget)
{
    const StreamInfo info = read("/broken/index.m3u8");
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "broken.mp4"));
    const Outcome outcome = run(download);
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.reason.contains("gone.ts") && outcome.reason.contains("404")) << outcome.reason.toStdString();
    EXPECT_EQ(requestsUnder("/broken/gone.ts").size(), HlsSegmentFetcher::MaxAttempts);
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("broken.mp4")));
}

// Stop in the middle, then a new start: only the segments not yet whole are requested.
TEST_F(StreamDownloadTest, StopKeepsSegmentsAndStartFetchesOnlyTheMissingOnes)
{
    StreamServer slow; // waits before each answer, so a stop finds the fetch half done
    ASSERT_TRUE(slow.start(s_root->path(), {"--delay-ms", "150"})) << slow.problem().toStdString();
    StreamReader reader;
    QSignalSpy ready(&reader, &StreamReader::ready);
    reader.read(slow.url("/hls/master.m3u8"), PageHeaders);
    ASSERT_TRUE(ready.wait(10000));
    StreamSetup setup = setupFor(ready.first().first().value<StreamInfo>(), "resumed.mp4");
    setup.parallel = 2;

    auto first = std::make_unique<StreamDownload>(setup);
    QSignalSpy stopped(first.get(), &StreamDownload::stopped);
    first->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->segmentsDone() >= 3; }, 20000));
    first->stop();
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(setup.target));
    const QString parts = StreamDownload::workFolder(setup.target);
    QStringList whole;
    for (const QString& track : {QStringLiteral("v"), QStringLiteral("a")})
        for (const QString& name : QDir(parts + '/' + track).entryList({"s*.ts"}, QDir::Files))
            whole << track + '/' + name;
    ASSERT_GE(whole.size(), 3);
    const int total = int(QDir(s_root->path() + "/hls/v0").entryList({"s*.ts"}).size()
                          + QDir(s_root->path() + "/hls/v2").entryList({"s*.ts"}).size());
    ASSERT_LT(whole.size(), total) << "stopped before the end";
    first.reset();

    slow.clearRequests();
    StreamDownload second(setup);
    const Outcome outcome = run(second);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    QSet<QString> requested; // a transfer cut by the stop may be logged after the clearing
    for (const QString& r : slow.requests()) {
        const QString path = r.section(' ', 0, 0); // "/hls/v0/s004.ts"
        if (!path.endsWith(".ts"))
            continue;
        requested.insert(path);
        const QString track = path.contains("/v0/") ? "v" : "a";
        const QString local = QStringLiteral("%1/s%2.ts").arg(track).arg(path.section('/', -1).mid(1, 3).toInt(), 8, 10, QChar('0'));
        EXPECT_FALSE(whole.contains(local)) << "fetched again: " << path.toStdString();
    }
    EXPECT_EQ(requested.size(), total - whole.size());
    expectPlayable(setup.target, "video:h264:640x360");
}

TEST_F(StreamDownloadTest, LiveStreamIsRecordedUntilStop)
{
    QProcess live;
    QString problem;
    ASSERT_TRUE(StreamFixtures::startLiveHls(live, s_root->path(), 30, &problem)) << problem.toStdString();
    const StreamInfo info = read("/live/index.m3u8");
    EXPECT_TRUE(info.live);
    EXPECT_EQ(info.estimatedBytes(0), -1);

    StreamDownload recording(setupFor(info, "live.mp4"));
    QSignalSpy finished(&recording, &StreamDownload::finished);
    QSignalSpy failed(&recording, &StreamDownload::failed);
    recording.start();
    // Past the first playlist's window: segments that came with reloads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.recordedSeconds() >= 4 || !failed.isEmpty(); }, 20000));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    EXPECT_TRUE(finished.isEmpty()) << "a recording runs until Stop";
    const double recorded = recording.recordedSeconds();
    recording.stop();
    ASSERT_TRUE(finished.wait(20000) || !finished.isEmpty());
    live.kill();
    live.waitForFinished(5000);
    EXPECT_GE(recorded, 4);
    expectPlayable(m_out.filePath("live.mp4"), "video:h264:320x240", recorded);
}

// A playlist whose key IV carries lines of its own (CRs) that name a local file: the saved
// video never holds the local file's frames; the path is only ever an address of the server.
TEST_F(StreamDownloadTest, AnIvWithLineBreaksNeverJoinsALocalFile)
{
    QTemporaryDir secretDir;
    const QString secret = secretDir.filePath("secret.ts"); // the six seconds of the 640x360 picture
    QFile out(secret);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QDir v0(s_root->path() + "/hls/v0");
    for (const QString& name : v0.entryList({"s*.ts"}, QDir::Files, QDir::Name)) {
        QFile piece(v0.filePath(name));
        ASSERT_TRUE(piece.open(QIODevice::ReadOnly));
        out.write(piece.readAll());
    }
    out.close();
    QDir().mkpath(s_root->path() + "/attack");
    QFile key(s_root->path() + "/attack/x.key");
    ASSERT_TRUE(key.open(QIODevice::WriteOnly) && key.write(QByteArray(16, 'k')) == 16);
    key.close();
    QFile list(s_root->path() + "/attack/index.m3u8");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n/hls/v0/s000.ts\n"
               "#EXT-X-KEY:METHOD=AES-128,URI=\"x.key\",IV=\"0x00000000000000000000000000000000\r#EXT-X-KEY:METHOD=NONE\r"
               "#EXTINF:6.0,\r" + QFile::encodeName(secret) + "\r#EXT-X-ENDLIST\"\n#EXTINF:1.0,\n/hls/v0/s001.ts\n#EXT-X-ENDLIST\n");
    list.close();

    const StreamInfo info = read("/attack/index.m3u8");
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "attack.mp4"));
    const Outcome outcome = run(download);
    if (outcome.finished)
        EXPECT_NEAR(MediaFixtures::probeDuration(m_out.filePath("attack.mp4")), 2.0, 0.3) << "the local file's frames were joined";
    else
        EXPECT_FALSE(QFileInfo::exists(m_out.filePath("attack.mp4")));
    EXPECT_FALSE(requestsUnder(secret).isEmpty()) << "the path is asked of the server, never read from the disk";
}

// A work folder of another stream (or of a run before the marker) is cleared: its pieces
// are not joined as if they were this stream's.
TEST_F(StreamDownloadTest, AWorkFolderOfAnotherStreamIsCleared)
{
    const StreamInfo info = read("/hls/master.m3u8");
    const StreamSetup setup = setupFor(info, "other.mp4", 1);
    const QString parts = StreamDownload::workFolder(setup.target);
    for (const QString& name : {QStringLiteral("/v/s00000000.ts"), QStringLiteral("/a/s00000000.ts")}) {
        QDir().mkpath(QFileInfo(parts + name).path());
        QFile foreign(parts + name);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly) && foreign.write(QByteArray(4096, 'x')) == 4096);
    }
    QFile marker(parts + "/stream");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly) && marker.write("http://elsewhere/other.m3u8\n1x1, 1 kbps\n") > 0);
    marker.close();
    s_server->clearRequests();
    StreamDownload download(setup);
    const Outcome outcome = run(download);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    EXPECT_FALSE(requestsUnder("/hls/v1/s000.ts").isEmpty()) << "the first piece fetched anew";
    expectPlayable(setup.target, "video:h264:320x180");
}

// A recording stopped while its separate audio playlist has not come yet is joined from
// what it has, the picture.
TEST_F(StreamDownloadTest, ARecordingStoppedBeforeItsAudioPlaylistCameIsJoined)
{
    QDir().mkpath(s_root->path() + "/early");
    QFile list(s_root->path() + "/early/v.m3u8");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n/hls/v0/s000.ts\n#EXTINF:1.0,\n/hls/v0/s001.ts\n");
    list.close();
    LocalHttpServer silentAudio;
    CannedReply silent;
    silent.silent = true;
    silentAudio.serve("/a.m3u8", silent);

    StreamInfo info;
    info.address = s_server->url("/early/v.m3u8");
    info.live = true;
    StreamQuality q;
    q.playlist = info.address;
    q.audioPlaylist = silentAudio.url("/a.m3u8");
    info.qualities = {q};
    StreamDownload recording(setupFor(info, "early.mp4"));
    QSignalSpy finished(&recording, &StreamDownload::finished);
    QSignalSpy failed(&recording, &StreamDownload::failed);
    recording.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.recordedSeconds() >= 2 || !failed.isEmpty(); }, 20000));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    recording.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
    ASSERT_EQ(finished.size(), 1) << (failed.isEmpty() ? "" : failed.first().first().toString().toStdString());
    EXPECT_NEAR(MediaFixtures::probeDuration(m_out.filePath("early.mp4")), 2.0, 0.3);
}

} // namespace
