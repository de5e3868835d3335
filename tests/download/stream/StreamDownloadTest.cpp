// Streams made by ffmpeg, served on 127.0.0.1 by tests/support/stream-server.py, read and
// saved by StreamReader and StreamDownload through the program folder's converter adapter;
// the files are checked with ffprobe and decoded.
#include "StreamSuite.h"

#include "download/stream/HlsSegmentFetcher.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamReader.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/StreamServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The result of run(): finished is true once the finished signal has come, and reason holds the
// first argument of the first failed signal, or stays empty when none came. When finished is false
// and reason is empty, the wait timed out.
struct Outcome {
    bool finished = false;
    QString reason;
};

// Uses the suite's shared server (s_server), its served root (s_root), the output folder (m_out),
// read() and expectPlayable(). Each test clears the server's request log before the download it
// checks, so requestsUnder() sees only that download's requests.
class StreamDownloadTest : public StreamSuite {
protected:
    static void SetUpTestSuite()
    {
        // makeHlsMaster is listed before makeBrokenHls, which copies one of its segments. The
        // --guard options make the server refuse /secure/ addresses that lack the given cookie and
        // referrer. The --flaky options make v1/s002.ts fail twice before it is served, which
        // MasterPlaylistChosenVariantWithItsAudioGroup counts as three requests.
        serve({StreamFixtures::makeHlsMaster, StreamFixtures::makeAesHls, StreamFixtures::makeDash,
               StreamFixtures::makeDashTimeline, StreamFixtures::makeDashOnDemand, StreamFixtures::makeProtectedHls,
               StreamFixtures::makeBrokenHls, StreamFixtures::makeHlsRenditions, StreamFixtures::makeHlsFmp4Ranged,
               StreamFixtures::makeHlsDiscontinuity, StreamFixtures::makeDashLanguages},
              {"--guard", "/secure/", "token=s3cret", "http://page.example/", "--flaky", "v1/s002.ts", "2"});
    }

    // Polls in 100 ms slices until either signal has come or timeoutMs is used up. With the 5000
    // passed by the protected-stream test, that is at most 50 slices. finished.wait() returns
    // early only for finished, but failed is checked again at each turn of the loop.
    static Outcome run(StreamDownload& download, int timeoutMs = 60000)
    {
        QSignalSpy finished(&download, &StreamDownload::finished);
        QSignalSpy failed(&download, &StreamDownload::failed);
        download.start();
        for (int waited = 0; waited < timeoutMs && finished.isEmpty() && failed.isEmpty(); waited += 100)
            finished.wait(100);
        // A download must end one way, never both.
        EXPECT_FALSE(!finished.isEmpty() && !failed.isEmpty()) << "one end only";
        return {!finished.isEmpty(), failed.isEmpty() ? QString() : failed.first().first().toString()};
    }

    // quality indexes info.qualities in the order the reader reports them, which the master test
    // expects to be highest first. The target is a file in m_out, and the headers are PageHeaders.
    // Tests change the returned setup's public fields (headers, audioLanguage, parallel) when they
    // need something different.
    StreamSetup setupFor(const StreamInfo& info, const QString& name, int quality = 0) const
    {
        return {info, quality, PageHeaders, m_out.filePath(name), 6, 5000, {}};
    }

    // Log entries start with the path and are followed by a space and the answer, for example
    // "/hls/v1/s002.ts - 200". A prefix ending in a space therefore matches one exact address and
    // not longer ones.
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
    // Two refused tries and one that succeeds: the retry is seen on the server.
    EXPECT_EQ(requestsUnder("/hls/v1/s002.ts").size(), 3) << "tried again after failures";
    EXPECT_TRUE(requestsUnder("/hls/v0/").isEmpty()) << "the other variant is not fetched";
    // After a successful join, the work folder of segments is removed.
    EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(m_out.filePath("low.mp4")))) << "segments cleared";

    // The trailing space limits the match to the low variant's playlist itself: it is read exactly
    // once by the download.
    EXPECT_EQ(requestsUnder(info.qualities[1].playlist.path() + ' ').size(), 1);

    // The highest variant's playlist was read with the offer a moment ago and has its end:
    // its segments are taken from that read.
    s_server->clearRequests();
    StreamDownload high(setupFor(info, "high.mp4", 0));
    ASSERT_TRUE(run(high).finished);
    expectPlayable(m_out.filePath("high.mp4"), "video:h264:640x360");
    // The high variant's playlist came with the offer and ends with its end tag, so the download
    // must not ask for it again.
    EXPECT_EQ(requestsUnder(info.qualities[0].playlist.path() + ' '), QStringList{}) << "asked for again";
    EXPECT_FALSE(requestsUnder("/hls/v0/s").isEmpty());
}

// The stream as a player shows it: the variant with the audio rendition in the chosen
// language (the default one when none is chosen), the subtitles muxed and beside the file;
// fragmented MP4 named by byte ranges of one file; two runs apart joined over their
// discontinuity.
TEST_F(StreamDownloadTest, RenditionsAndFormsAreSavedAsPlayed)
{
    // Each case gives a stream, the chosen audio language (empty means the default), a request
    // prefix that proves the right rendition or form was used, a prefix that must not appear, and
    // whether subtitles are expected.
    const struct {
        const char* path;
        const char* audio;
        const char* fetched;    // a request that shows the audio or the form
        const char* notFetched; // and one that must not be made
        bool subtitles;
    } cases[] = {
        {"/renditions/master.m3u8", "", "/renditions/v1/s000.ts - 200", "/renditions/v2/", true},
        {"/renditions/master.m3u8", "fr", "/renditions/v2/s000.ts - 200", "/renditions/v1/", true},
        {"/fmp4/index.m3u8", "", "/fmp4/index.m4s bytes=", "/fmp4/index.m4s - ", false},
        {"/disc/index.m3u8", "", "/disc/b002.ts - 200", "/disc/a.m3u8", false},
        {"/dash/languages/stream.mpd", "", "/dash/languages/chunk-stream2-00001.m4s - 200",
         "/dash/languages/chunk-stream1-", false},
        {"/dash/languages/stream.mpd", "en", "/dash/languages/chunk-stream1-00001.m4s - 200",
         "/dash/languages/chunk-stream2-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.audio);
        const StreamInfo info = read(c.path);
        ASSERT_FALSE(info.qualities.isEmpty());
        EXPECT_NEAR(info.duration, StreamFixtures::SourceSeconds, 0.2);
        s_server->clearRequests();
        // The name joins the stream's folder and the language, for example
        // "/renditions/master.m3u8" with "fr" gives "played-renditionsfr.mp4". Without this, the
        // two DASH cases would differ only as "played-languages.mp4" and "played-languagesen.mp4".
        const QString name = QStringLiteral("played-%1%2.mp4").arg(QFileInfo(c.path).dir().dirName(), c.audio);
        StreamSetup setup = setupFor(info, name);
        // In the renditions fixture, v1 is the English default audio and v2 the French one, so an
        // empty language must fetch v1 and "fr" must fetch v2.
        setup.audioLanguage = QString::fromLatin1(c.audio);
        StreamDownload download(setup);
        const Outcome outcome = run(download);
        ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
        // The length check allows half a second, which also covers the discontinuity case whose
        // two halves are joined.
        expectPlayable(download.savedPath(), "video:h264:320x180", StreamFixtures::SourceSeconds, 0.5);
        EXPECT_FALSE(requestsUnder(c.fetched).isEmpty()) << s_server->requests().join('\n').toStdString();
        EXPECT_TRUE(requestsUnder(c.notFetched).isEmpty()) << requestsUnder(c.notFetched).join('\n').toStdString();
        // The subtitle sidecar is named after the target's base name plus ".en.vtt", for example
        // "played-renditions.en.vtt".
        const QString vtt = m_out.filePath(QFileInfo(name).completeBaseName() + ".en.vtt");
        EXPECT_EQ(MediaFixtures::probeStreams(download.savedPath()).contains("subtitle:mov_text"), c.subtitles);
        EXPECT_EQ(QFileInfo::exists(vtt), c.subtitles);
        if (c.subtitles) {
            QFile file(vtt);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            EXPECT_TRUE(text.startsWith("WEBVTT\n"));
            // The cues come in several segment files. The sidecar must hold one header and each
            // cue once, so headers and repeated cues are not simply concatenated.
            EXPECT_EQ(text.count("WEBVTT"), 1) << text.toStdString();
            for (const QString& cue : StreamFixtures::SubtitleCues)
                EXPECT_EQ(text.count(cue), 1) << text.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(m_out.filePath(name)))) << "segments cleared";
    }
}

TEST_F(StreamDownloadTest, AesStreamNeedsThePagesCookieAndReferrer)
{
    // Without the page's headers the playlist itself is refused.
    StreamReader reader;
    QSignalSpy failed(&reader, &StreamReader::failed);
    // With no headers at all, even the playlist is refused, and the reason names the 403.
    reader.read(s_server->url("/secure/index.m3u8"), {});
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.first().first().toString().contains("403")) << failed.first().first().toString().toStdString();

    const StreamInfo info = read("/secure/index.m3u8");
    // A plain AES-128 key file does not count as protection: the download decrypts it itself.
    EXPECT_FALSE(info.isProtected) << "AES-128 with a key file is ours to decrypt";
    StreamSetup bare = setupFor(info, "bare.mp4");
    bare.headers = {{"Cookie", "token=s3cret"}}; // no referrer: every segment is refused
    StreamDownload refused(bare);
    const Outcome no = run(refused);
    EXPECT_FALSE(no.finished);
    EXPECT_TRUE(no.reason.contains("403")) << no.reason.toStdString();
    // A failed run leaves no file under the target name.
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("bare.mp4"))) << "nothing under the target name";

    s_server->clearRequests();
    StreamDownload download(setupFor(info, "secure.mp4"));
    const Outcome outcome = run(download);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    expectPlayable(m_out.filePath("secure.mp4"), "video:h264:320x240");
    // The refused run's last requests may still reach the log: every address of the
    // secure folder must have been answered with the headers, the key once.
    EXPECT_EQ(requestsUnder("/secure/key.bin - 200").size(), 1) << "the key fetched once, with the headers";
    const QStringList secure = requestsUnder("/secure/");
    ASSERT_FALSE(secure.isEmpty());
    for (const QString& r : secure) {
        const QString path = r.section(u' ', 0, 0);
        EXPECT_TRUE(secure.contains(path + " - 200")) << r.toStdString();
    }
}

// Every addressing form, video and audio fetched by our own fetcher with the page's headers
// (the guarded folder refuses requests without them) and joined into one file.
TEST_F(StreamDownloadTest, DashFormsAreFetchedAndJoined)
{
    const struct {
        const char* path;
        int quality;
        const char* video;
        const char* fetched; // a request that shows the form
    } cases[] = {
        {"/secure/dash/stream.mpd", 1, "video:h264:320x180", "/secure/dash/chunk-stream1-00006.m4s - 200"},
        {"/dash/timeline/stream.mpd", 0, "video:h264:320x180", "/dash/timeline/chunk-stream0-00006.m4s - 200"},
        {"/dash/ondemand/list.mpd", 0, "video:h264:320x180", "/dash/ondemand/list-stream1.mp4 bytes=0-"},
        {"/dash/ondemand/base.mpd", 0, "video:h264:320x180", "/dash/ondemand/list-stream0.mp4 - 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const StreamInfo info = read(c.path);
        ASSERT_EQ(info.kind, StreamInfo::Dash);
        // The chosen quality must have a separate audio adaptation set (index 0 or more) that is
        // fetched along with the video.
        EXPECT_GE(info.qualities.value(c.quality).dashAudio, 0);
        EXPECT_NEAR(info.duration, StreamFixtures::SourceSeconds, 0.2);
        s_server->clearRequests();
        // The path with slashes turned into dashes gives a distinct name, for example
        // "/dash/timeline/stream.mpd" becomes "-dash-timeline-stream.mp4".
        const QString name = QFileInfo(QString(c.path).replace('/', '-')).completeBaseName() + ".mp4";
        StreamDownload download(setupFor(info, name, c.quality));
        const Outcome outcome = run(download);
        ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
        expectPlayable(m_out.filePath(name), c.video);
        const QStringList requests = s_server->requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const QString& r) { return r.startsWith(c.fetched); }))
            << requests.join('\n').toStdString();
        // Every request must succeed, either whole (200) or by range (206). The guarded
        // /secure/dash case shows that the page's headers reached every segment.
        for (const QString& r : requests)
            EXPECT_TRUE(r.endsWith(" 200") || r.endsWith(" 206")) << r.toStdString();
        EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(m_out.filePath(name)))) << "segments cleared";
    }
}

// A manifest that names a local file: the job fails with the reason, nothing of the file
// is read, nothing is fetched.
TEST_F(StreamDownloadTest, DashNeverReadsLocalFiles)
{
    QTemporaryDir home;
    // A file outside the served root whose bytes must never show up in any output.
    const QByteArray marker = "TIDEWATCH-SECRET-7f3a";
    const QString secret = home.filePath("secret.mp4");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(marker);
    }
    QDir().mkpath(s_root->path() + "/dash/hostile");
    QFile manifest(s_root->path() + "/dash/hostile/stream.mpd");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // The manifest's first two addresses are relative and lead to real timeline segments. The last
    // segment is a file: URL pointing to the local file.
    manifest.write(R"(<?xml version="1.0"?><MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static"
        mediaPresentationDuration="PT2S"><Period><AdaptationSet contentType="video" mimeType="video/mp4">
        <Representation id="0" bandwidth="1000" width="320" height="180"><SegmentList duration="1">
        <Initialization sourceURL="../timeline/init-stream0.m4s"/>
        <SegmentURL media="../timeline/chunk-stream0-00001.m4s"/><SegmentURL media=")"
                   + QUrl::fromLocalFile(secret).toEncoded() + R"("/></SegmentList></Representation>
        </AdaptationSet></Period></MPD>)");
    manifest.close();

    const StreamInfo info = read("/dash/hostile/stream.mpd");
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "hostile.mp4"));
    const Outcome outcome = run(download);
    EXPECT_FALSE(outcome.finished);
    // The reason must name the refused scheme.
    EXPECT_TRUE(outcome.reason.contains("unsupported scheme \"file\"")) << outcome.reason.toStdString();
    // Only the manifest was requested: the refusal comes before even the valid init and first
    // segment are fetched.
    EXPECT_EQ(s_server->requests(), QStringList{"/dash/hostile/stream.mpd - 200"}) << "refused before any segment";
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("hostile.mp4")));
    // Searches every file left in the output folder, hidden ones and subfolders included, for the
    // marker bytes.
    QDirIterator files(m_out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(marker)) << f.fileName().toStdString();
    }
}

// The manifest names segments on another origin: they are fetched without the page's
// Cookie, which only the manifest's own origin receives.
TEST_F(StreamDownloadTest, DashSegmentsOnAnotherOriginGetNoCookie)
{
    StreamServer page;
    StreamServer cdn;
    // Two servers on different ports over the same root, so they are different origins, each
    // logging the Cookie header of every request.
    ASSERT_TRUE(page.start(s_root->path(), {"--log-cookies"})) << page.problem().toStdString();
    ASSERT_TRUE(cdn.start(s_root->path(), {"--log-cookies"})) << cdn.problem().toStdString();
    QFile timeline(s_root->path() + "/dash/timeline/stream.mpd");
    ASSERT_TRUE(timeline.open(QIODevice::ReadOnly));
    QByteArray text = timeline.readAll();
    // A BaseURL placed before the Period points every segment of the timeline manifest at the
    // second server.
    text.replace("<Period", "<BaseURL>" + cdn.url("/dash/timeline/").toEncoded() + "</BaseURL><Period");
    QDir().mkpath(s_root->path() + "/dash/cross");
    QFile cross(s_root->path() + "/dash/cross/stream.mpd");
    ASSERT_TRUE(cross.open(QIODevice::WriteOnly) && cross.write(text) == text.size());
    cross.close();

    StreamReader reader;
    QSignalSpy ready(&reader, &StreamReader::ready);
    reader.read(page.url("/dash/cross/stream.mpd"), PageHeaders);
    ASSERT_TRUE(ready.wait(10000));
    StreamDownload download(setupFor(ready.first().first().value<StreamInfo>(), "cross.mp4"));
    const Outcome outcome = run(download);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    expectPlayable(m_out.filePath("cross.mp4"), "video:h264:320x180");

    const QStringList fetched = cdn.requests();
    // More than twelve requests, so init sections and segments of both tracks reached the second
    // origin.
    EXPECT_GT(fetched.size(), 12) << "init sections and segments of video and audio";
    for (const QString& r : fetched)
        EXPECT_TRUE(r.endsWith(" cookie:-")) << r.toStdString();
    const QStringList manifests = page.requests();
    ASSERT_FALSE(manifests.isEmpty());
    // Every manifest request to the page's own origin carried the page's cookie.
    for (const QString& r : manifests)
        EXPECT_TRUE(r.startsWith("/dash/cross/stream.mpd") && r.endsWith(" cookie:session=1; token=s3cret"))
            << r.toStdString();
}

TEST_F(StreamDownloadTest, ProtectedStreamIsOfferedButNeverStarted)
{
    const StreamInfo info = read("/protected/index.m3u8");
    EXPECT_TRUE(info.isProtected);
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "protected.mp4"));
    // A short timeout: the failure is expected at once, with no network traffic.
    const Outcome outcome = run(download, 5000);
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.reason.contains("protected")) << outcome.reason.toStdString();
    // Not even the playlist is fetched again once the stream is known to be protected.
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
    // A 404 is still tried again, up to the fetcher's MaxAttempts, before the job fails.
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
    // Two fetches at a time, so a stop lands while fetches are still running.
    setup.parallel = 2;

    auto first = std::make_unique<StreamDownload>(setup);
    QSignalSpy stopped(first.get(), &StreamDownload::stopped);
    first->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->segmentsDone() >= 3; }, 20000));
    first->stop();
    // The test expects stopped to have been emitted by the time stop() returns.
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(setup.target));
    const QString parts = StreamDownload::workFolder(setup.target);
    QStringList whole;
    // Segments that were finished stay in the work folder under v/ and a/.
    for (const QString& track : {QStringLiteral("v"), QStringLiteral("a")})
        for (const QString& name : QDir(parts + '/' + track).entryList({"s*.ts"}, QDir::Files))
            whole << track + '/' + name;
    ASSERT_GE(whole.size(), 3);
    // The top variant (v0) and the audio-only playlist (v2) are what a quality-0 download fetches.
    const int total = int(QDir(s_root->path() + "/hls/v0").entryList({"s*.ts"}).size()
                          + QDir(s_root->path() + "/hls/v2").entryList({"s*.ts"}).size());
    ASSERT_LT(whole.size(), total) << "stopped before the end";
    // The first download is destroyed before the second one starts on the same work folder.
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
        // Maps a server path to the work folder's name, for example "/hls/v0/s004.ts" gives
        // mid(1,3) "004", which becomes "v/s00000004.ts" with eight digits.
        const QString local = QStringLiteral("%1/s%2.ts").arg(track).arg(path.section('/', -1).mid(1, 3).toInt(), 8, 10, QChar('0'));
        EXPECT_FALSE(whole.contains(local)) << "fetched again: " << path.toStdString();
    }
    // Every segment not already finished was requested exactly once, and no other segment was.
    EXPECT_EQ(requested.size(), total - whole.size());
    expectPlayable(setup.target, "video:h264:640x360");
}

// A live playlist reloaded at its target duration, a live manifest on a timeline read again
// at its update period, one whose segments follow the clock: new segments join the
// recording until Stop, which joins what was recorded. With separate audio the file may run
// a segment longer than the video recorded.
TEST_F(StreamDownloadTest, LiveStreamIsRecordedUntilStop)
{
    // Each case gives the function that starts the live ffmpeg, the address of its playlist or
    // manifest, and the allowed gap between the recorded seconds and the saved file's length.
    const struct {
        bool (*start)(QProcess&, const QString&, int, QString*);
        const char* path;
        double tolerance;
    } cases[] = {
        {StreamFixtures::startLiveHls, "/live/index.m3u8", 0.2},
        {StreamFixtures::startLiveDash, "/live-dash/stream.mpd", 1.1},
        {StreamFixtures::startLiveDashByClock, "/live-dash-clock/stream.mpd", 1.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QProcess live;
        QString problem;
        // The live source runs for 30 seconds, which is longer than the recording waits.
        ASSERT_TRUE(c.start(live, s_root->path(), 30, &problem)) << problem.toStdString();
        const StreamInfo info = read(c.path);
        EXPECT_TRUE(info.live);
        // A live stream has no size estimate: -1.
        EXPECT_EQ(info.estimatedBytes(0), -1);

        // The folder name gives the file name, for example "/live-dash/stream.mpd" gives
        // "live-dash.mp4".
        const QString name = QString(c.path).section('/', 1, 1) + ".mp4";
        StreamDownload recording(setupFor(info, name));
        QSignalSpy finished(&recording, &StreamDownload::finished);
        QSignalSpy failed(&recording, &StreamDownload::failed);
        recording.start();
        // Past the first playlist's window of 6: segments that came with reloads.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording.recordedSeconds() >= 8 || !failed.isEmpty(); }, 30000));
        ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
        EXPECT_TRUE(finished.isEmpty()) << "a recording runs until Stop";
        const double recorded = recording.recordedSeconds();
        recording.stop();
        // Stop joins what was recorded, and finished may come before the wait starts.
        ASSERT_TRUE(finished.wait(20000) || !finished.isEmpty());
        live.kill();
        live.waitForFinished(5000);
        // The file's length is checked against the seconds counted just before the stop.
        expectPlayable(m_out.filePath(name), "video:h264:320x240", recorded, c.tolerance);
    }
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
    // Joins all v0 segments, in name order, into one local file.
    for (const QString& name : v0.entryList({"s*.ts"}, QDir::Files, QDir::Name)) {
        QFile piece(v0.filePath(name));
        ASSERT_TRUE(piece.open(QIODevice::ReadOnly));
        out.write(piece.readAll());
    }
    out.close();
    QDir().mkpath(s_root->path() + "/attack");
    QFile key(s_root->path() + "/attack/x.key");
    // A 16-byte key file on the server for the AES-128 line.
    ASSERT_TRUE(key.open(QIODevice::WriteOnly) && key.write(QByteArray(16, 'k')) == 16);
    key.close();
    QFile list(s_root->path() + "/attack/index.m3u8");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The quoted IV value holds CR-separated text. If the text were split into lines, it would
    // read as a key reset, a six-second entry naming the local file, and an end tag. Only the two
    // one-second server segments are real entries.
    list.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n/hls/v0/s000.ts\n"
               "#EXT-X-KEY:METHOD=AES-128,URI=\"x.key\",IV=\"0x00000000000000000000000000000000\r#EXT-X-KEY:METHOD=NONE\r"
               "#EXTINF:6.0,\r" + QFile::encodeName(secret) + "\r#EXT-X-ENDLIST\"\n#EXTINF:1.0,\n/hls/v0/s001.ts\n#EXT-X-ENDLIST\n");
    list.close();

    const StreamInfo info = read("/attack/index.m3u8");
    s_server->clearRequests();
    StreamDownload download(setupFor(info, "attack.mp4"));
    const Outcome outcome = run(download);
    // Either the job finishes with the two one-second server segments (about 2 s, not 8 with the
    // local file), or it fails and leaves no target.
    if (outcome.finished)
        EXPECT_NEAR(MediaFixtures::probeDuration(m_out.filePath("attack.mp4")), 2.0, 0.3) << "the local file's frames were joined";
    else
        EXPECT_FALSE(QFileInfo::exists(m_out.filePath("attack.mp4")));
    // The local path shows up only as an address requested from the server.
    EXPECT_FALSE(requestsUnder(secret).isEmpty()) << "the path is asked of the server, never read from the disk";
}

// A work folder of another stream (or of a run before the marker) is cleared: its pieces
// are not joined as if they were this stream's.
TEST_F(StreamDownloadTest, AWorkFolderOfAnotherStreamIsCleared)
{
    const StreamInfo info = read("/hls/master.m3u8");
    const StreamSetup setup = setupFor(info, "other.mp4", 1);
    const QString parts = StreamDownload::workFolder(setup.target);
    // Fake segments with the first index's names, 4096 bytes each, placed where this download
    // would look for its own.
    for (const QString& name : {QStringLiteral("/v/s00000000.ts"), QStringLiteral("/a/s00000000.ts")}) {
        QDir().mkpath(QFileInfo(parts + name).path());
        QFile foreign(parts + name);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly) && foreign.write(QByteArray(4096, 'x')) == 4096);
    }
    QFile marker(parts + "/stream");
    // A marker describing a different stream: the download must not trust the pieces that belong
    // to it.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly) && marker.write("http://elsewhere/other.m3u8\n1x1, 1 kbps\n") > 0);
    marker.close();
    s_server->clearRequests();
    StreamDownload download(setup);
    const Outcome outcome = run(download);
    ASSERT_TRUE(outcome.finished) << outcome.reason.toStdString();
    // The first segment is fetched again, so the fake ones were not used.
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
    // A live playlist with no end tag and two one-second segments.
    list.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n/hls/v0/s000.ts\n#EXTINF:1.0,\n/hls/v0/s001.ts\n");
    list.close();
    LocalHttpServer silentAudio;
    // The audio playlist address goes to a server with silent set. The test relies on this to keep
    // the audio playlist from coming while the picture records.
    CannedReply silent;
    silent.silent = true;
    silentAudio.serve("/a.m3u8", silent);

    // The info is built by hand: live, with one quality whose picture and audio playlists are on
    // different servers.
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
    // The saved file holds only the two seconds of picture.
    EXPECT_NEAR(MediaFixtures::probeDuration(m_out.filePath("early.mp4")), 2.0, 0.3);
}

} // namespace
