// Stream rows through the job queue: streams made by ffmpeg, served on 127.0.0.1 by
// tests/support/stream-server.py, saved by the "Stream" runner through the program
// folder's converter adapter and checked with ffprobe.
#include "StreamSuite.h"

#include "download/stream/StreamDownload.h"
#include "download/stream/StreamJob.h"
#include "download/stream/StreamParams.h"
#include "download/stream/StreamReader.h"
#include "jobs/JobQueue.h"
#include "platform/FileNames.h"
#include "platform/ProgramFolder.h"
#include "support/StreamServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// This one bound, 60 s, is used for every wait on a row or on segment files.
constexpr int kWaitMs = 60000;

class StreamJobs : public StreamSuite {
protected:
    // This runs once for the suite, which serves the four fixtures from one server. "--guard"
    // protects "/secure/" with a token and a referring page. "--delay-ms" slows every answer by
    // 100 ms.
    static void SetUpTestSuite()
    {
        // Each answer waits a little, so that a stop finds the fetch half done.
        serve({StreamFixtures::makeHlsMaster, StreamFixtures::makeAesHls, StreamFixtures::makeProtectedHls,
               StreamFixtures::makeBrokenHls},
              {"--guard", "/secure/", "token=s3cret", "http://page.example/", "--delay-ms", "100"});
    }
    void SetUp() override
    {
        StreamSuite::SetUp();
        // When the base setup fails fatally, the queue is left unwired, and the test stops at that
        // failure.
        if (HasFatalFailure())
            return;
        // The second lambda reads parallel each time the factory builds a runner. A test can
        // therefore change parallel between Stop and Start, and the restarted runner sees the new
        // value.
        queue.setRunnerFactory(StreamJob::kKind, StreamJob::factory([] { return false; }, [this] { return parallel; }));
        // Without this hook, Delete would leave the row's work folder behind, and the failure test
        // checks that it is gone.
        queue.setDeleteHook(StreamJob::kKind, StreamJob::deleteHook());
        // Every Status change is recorded in order, so passing states such as "Downloading (" can
        // still be checked after the row has finished.
        QObject::connect(&queue.jobs(), &JobListModel::rowChanged, &queue, [this](const QString& key, JobColumn column) {
            if (column == JobColumn::Status)
                statuses << status(key);
        });
    }

    // Builds a row for the served path with the suite's PageHeaders, which the guarded "/secure/"
    // folder needs, and a placeholder size estimate. It returns the queue's key for the row. The
    // default type keeps the stream as mp4, without conversion.
    QString submit(const QString& path, const QString& fileName, const QString& quality = {},
                   const QString& convertType = QStringLiteral("Original Format(No Conversion)(*.mp4)"))
    {
        StreamJobSetup setup;
        setup.url = s_server->url(path).toString();
        setup.folder = m_out.path() + QDir::separator();
        setup.fileName = fileName;
        setup.convertType = convertType;
        setup.sizeText = QStringLiteral("~1.00MB (estimate)");
        setup.quality = quality;
        setup.headers = PageHeaders;
        return queue.submit(setup.row());
    }

    // The label the dialog shows for a quality of the stream.
    static QString labelOf(const QString& path, int quality) { return read(path).qualities.value(quality).label(); }

    QString status(const QString& key) const { return queue.jobs().cell(key, JobColumn::Status); }
    QString reason(const QString& key) const { return queue.jobs().entry(key)->Status.reason(); }
    // Polls until the cell equals text exactly. It returns false on timeout, so callers can put it
    // in ASSERT_TRUE.
    bool waitForStatus(const QString& key, const QString& text, int ms = kWaitMs)
    {
        return QTest::qWaitFor([&] { return status(key) == text; }, ms);
    }
    // Looks at every status the row has shown, not only the current one.
    bool sawStatusStarting(const QString& start) const
    {
        return std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) { return s.startsWith(start); });
    }

    // Six runs at once by default. The restart test drops this to 1 to slow the first fetch.
    int parallel = 6;
    JobQueue queue;
    QStringList statuses;
};

// A row names its quality by the label the dialog showed, codecs and all, or as rows saved
// before labels named codecs; its audio language goes through the row's saved form.
TEST(StreamJobRow, FindsItsQualityAndKeepsItsAudio)
{
    // The two qualities share their codecs and differ only in size and rate, so a label's codec
    // part alone cannot choose between them.
    StreamInfo info;
    StreamQuality high;
    high.width = 1280;
    high.height = 720;
    high.bandwidth = 2500000;
    high.codecs = "avc1.64001f,mp4a.40.2";
    StreamQuality low = high;
    low.width = 640;
    low.height = 360;
    low.bandwidth = 800000;
    info.qualities = {high, low};
    const struct {
        const char* label;
        int index;
    } cases[] = {{"640x360, 800 kbps, H.264/AAC", 1}, {"640x360, 800 kbps", 1}, {"1280x720, 2.50 Mbps", 0},
                 {"640x360, 800 kbps, AV1", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StreamJob::qualityIndex(info, QString::fromLatin1(c.label)), c.index) << c.label;

    // The row's saved form is round-tripped through JSON, and it must keep both the quality label
    // and the audio language "fr".
    const StreamParams params(QStringLiteral("640x360, 800 kbps"), {}, QStringLiteral("fr"));
    const auto read = std::dynamic_pointer_cast<const StreamParams>(StreamParams::fromJson(params.toJson()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->audio(), QStringLiteral("fr"));
    EXPECT_EQ(read->quality(), QStringLiteral("640x360, 800 kbps"));
}

TEST_F(StreamJobs, TheChosenQualityIsSavedAsOnePlayableFile)
{
    // The label matches no quality, so the highest, 640x360, is saved.
    const QString key = submit("/hls/master.m3u8", "clip.mp4", QStringLiteral("no such quality"));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << reason(key).toStdString();
    EXPECT_TRUE(sawStatusStarting("Downloading (")) << statuses.join('|').toStdString();
    expectPlayable(m_out.filePath("clip.mp4"), "video:h264:640x360"); // a missing label takes the highest
    // After the download, both the Size and Completed cells show the real file size in place of
    // the submitted estimate.
    const QString sizeText = MegabytesText(QFileInfo(m_out.filePath("clip.mp4")).size());
    EXPECT_EQ(queue.jobs().cell(key, JobColumn::Size), sizeText);
    EXPECT_EQ(queue.jobs().cell(key, JobColumn::Completed), sizeText);
    // A finished row leaves no work folder with its segments behind.
    EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(m_out.filePath("clip.mp4"))));
}

// A file of the user's under the row's name stays byte for byte; the stream goes beside it
// and the row names where.
TEST_F(StreamJobs, AFileUnderTheRowsNameStaysAndTheStreamGoesBesideIt)
{
    const QByteArray users = "the user's own clip.mp4";
    {
        QFile file(m_out.filePath("clip.mp4"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(users);
    }
    const QString key = submit("/hls/master.m3u8", "clip.mp4");
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << reason(key).toStdString();
    QFile file(m_out.filePath("clip.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), users);
    // The user's file keeps its name, so the row is renamed with "(1)" before the extension.
    EXPECT_EQ(queue.jobs().cell(key, JobColumn::Name), QStringLiteral("clip(1).mp4"));
    expectPlayable(m_out.filePath("clip(1).mp4"), "video:h264:640x360");
}

// Stop keeps the fetched segments; Start goes through the factory with the row again, its
// headers (the guarded folder answers 403 without them) and its quality, and fetches the rest.
TEST_F(StreamJobs, StopThenStartFinishesWithTheRowsHeadersAndQuality)
{
    // One fetch at a time, with each answer delayed 100 ms, keeps the download in progress long
    // enough to stop it partway through.
    parallel = 1;
    const QString key = submit("/secure/index.m3u8", "secure.mp4");
    const QString parts = StreamDownload::workFolder(m_out.filePath("secure.mp4"));
    // At least two segments are already in the "v" subfolder of the work folder, so the restart
    // has some to keep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(parts + "/v").entryList({"s*.ts"}, QDir::Files).size() >= 2; }, kWaitMs))
        << status(key).toStdString() << reason(key).toStdString();
    queue.Stop(key);
    EXPECT_EQ(status(key), JobStatus::kCancelled);
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("secure.mp4")));
    ASSERT_TRUE(QFileInfo(parts).isDir()) << "the segments stay for the restart";
    // Clearing the request log lets the loop below check only the restart's requests for a 403.
    s_server->clearRequests();

    // This value is set before Start so that the factory builds the restarted runner with six
    // parallel fetches.
    parallel = 6;
    ASSERT_TRUE(queue.Start(key));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << reason(key).toStdString();
    expectPlayable(m_out.filePath("secure.mp4"), "video:h264:320x240");
    for (const QString& r : s_server->requests())
        EXPECT_FALSE(r.endsWith(" 403")) << r.toStdString();

    // The lower quality by its label, on another row.
    const QString low = submit("/hls/master.m3u8", "low.mp4", labelOf("/hls/master.m3u8", 1));
    ASSERT_TRUE(waitForStatus(low, JobStatus::kFinished)) << reason(low).toStdString();
    expectPlayable(m_out.filePath("low.mp4"), "video:h264:320x180");
}

TEST_F(StreamJobs, AStreamThatCannotBeSavedFailsWithItsReason)
{
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/broken/index.m3u8", "404"},
        {"/protected/index.m3u8", "protected"},
        {"/nothing/here.m3u8", "404"},
    };
    for (const auto& c : cases) {
        // "/broken/index.m3u8" gives "/broken", and dropping the slash gives "broken.mp4" in the
        // output folder.
        const QString target = m_out.filePath(QFileInfo(c.path).path().mid(1) + ".mp4");
        const QString key = submit(c.path, QFileInfo(target).fileName());
        ASSERT_TRUE(waitForStatus(key, JobStatus::kFailed)) << c.path << " " << status(key).toStdString();
        EXPECT_TRUE(reason(key).contains(c.reason)) << c.path << ": " << reason(key).toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << c.path;
        // Delete takes the fetched segments with the row.
        queue.Delete(key);
        EXPECT_FALSE(QFileInfo::exists(StreamDownload::workFolder(target))) << c.path;
    }
    // After all three deletes, the output folder is empty: no file, part or work folder remains.
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// Stop on a recording ends it: what was recorded becomes the row's file.
TEST_F(StreamJobs, StopOnALiveRecordingWritesAPlayableFile)
{
    QProcess live;
    QString problem;
    // ffmpeg writes a live stream for up to 30 s, long enough for the recording to pass 3 s.
    ASSERT_TRUE(StreamFixtures::startLiveHls(live, s_root->path(), 30, &problem)) << problem.toStdString();
    const QString key = submit("/live/index.m3u8", "live.mp4");
    // This compares text, so "Recording (00:00:05)" passes and "Recording (00:00:02)" does not. A
    // failed row ends the wait at once, and the next line checks that the row is really recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(key) >= "Recording (00:00:03)" || status(key) == JobStatus::kFailed; },
                                kWaitMs));
    ASSERT_TRUE(status(key).startsWith("Recording (")) << status(key).toStdString() << reason(key).toStdString();
    queue.Stop(key);
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << reason(key).toStdString();
    // The live source is ended only after the row has finished, so the recording stops because of
    // Stop rather than because the source ran out.
    live.kill();
    live.waitForFinished(5000);
    // Stopping a recording finishes the row, and it never passes through Cancelled.
    EXPECT_FALSE(sawStatusStarting(JobStatus::kCancelled)) << statuses.join('|').toStdString();
    const double seconds = MediaFixtures::probeDuration(m_out.filePath("live.mp4"));
    EXPECT_GE(seconds, 3);
    // The measured duration is passed on, so the playability check uses the length actually
    // recorded.
    expectPlayable(m_out.filePath("live.mp4"), "video:h264:320x240", seconds);
}

TEST_F(StreamJobs, AStreamInAnotherFormatIsConvertedAfterTheDownload)
{
    const QString key = submit("/hls/master.m3u8", "tune.mp4", {}, QStringLiteral("MP3 - MPEG Layer-3 Audio (*.mp3)"));
    ASSERT_TRUE(waitForStatus(key, JobStatus::kFinished)) << status(key).toStdString() << reason(key).toStdString();
    EXPECT_TRUE(sawStatusStarting("Converting (") || sawStatusStarting("Downloading (")) << statuses.join('|').toStdString();
    const QString name = queue.jobs().cell(key, JobColumn::Name);
    // Conversion gives the row a new name with the target extension, so the file is looked up by
    // the Name cell.
    ASSERT_TRUE(name.endsWith(".mp3")) << name.toStdString();
    const QStringList streams = MediaFixtures::probeStreams(m_out.filePath(name));
    EXPECT_TRUE(streams.contains("audio:mp3")) << streams.join(' ').toStdString();
    // The converted file must run within 0.3 s of the 6 s source.
    EXPECT_NEAR(MediaFixtures::probeDuration(m_out.filePath(name)), StreamFixtures::SourceSeconds, 0.3);
    EXPECT_TRUE(QFileInfo::exists(m_out.filePath("tune.mp4"))) << "the original is kept unless asked";
}

} // namespace
