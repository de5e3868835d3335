#include "MediaFixtures.h"

#include "convert/AVCCTL.h"
#include "convert/FormatPresets.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Takes the rows a control puts into a format box.
struct RecordingBox {
    QStringList rows{"left over"};
    void clear() { rows.clear(); }
    void addItem(const QString& row) { rows.append(row); }
};

QString touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

class AVCCTLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder::setPath(TW_PROGRAM_DIR);
        out = dir.path() + "/out/";
        QDir().mkpath(out);
    }
    void TearDown() override { ProgramFolder::setPath(QString()); }

    QTemporaryDir dir;
    QString out;
};

// How many running ffmpeg processes name path on their command line.
int ffmpegProcessesFor(const QString& path)
{
    int count = 0;
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString pidDir = it.next();
        QFile comm(pidDir + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ffmpeg")
            continue;
        QFile cmdline(pidDir + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(path.toUtf8()))
            ++count;
    }
    return count;
}

// An ffmpeg that writes a clip of the given length in real time into a named pipe, so a
// conversion reading the pipe runs that long.
class LiveSource {
public:
    LiveSource(const QString& fifo, int seconds)
    {
        EXPECT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QString length = QString::number(seconds);
        producer.setStandardInputFile(QProcess::nullDevice());
        producer.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                  "testsrc=size=160x120:rate=25:duration=" + length, "-f", "lavfi", "-i",
                                  "sine=duration=" + length, "-c:v", "mpeg4", "-c:a", "mp2", "-f", "nut", "-y", fifo});
    }
    ~LiveSource()
    {
        producer.kill();
        producer.waitForFinished(5000);
    }
    QProcess producer;
};

} // namespace

TEST_F(AVCCTLTest, FormatBoxGetsTheFullOrTheAudioList)
{
    RecordingBox box;
    AVCCTL::InitialParam(box, false);
    ASSERT_EQ(box.rows.size(), 26);
    EXPECT_EQ(box.rows[0], "-----------------General Video-------------------");
    EXPECT_EQ(box.rows[1], "WMV - Windows Media Video (*.wmv)");
    EXPECT_EQ(box.rows[10], "-----------------Portable Devices----------------");
    EXPECT_EQ(box.rows[15], "Mobile Phone 3GP Video (*.3gp)");
    EXPECT_EQ(box.rows[21], "-----------------General Audio-------------------");
    EXPECT_EQ(box.rows[25], "AC3 - Dolby Digital AC-3 (*.ac3)");
    // Every row that is no heading names a preset, and every preset has its row.
    QStringList formats;
    for (const QString& row : box.rows) {
        if (!row.contains("----"))
            formats << row;
    }
    QStringList presetNames;
    for (const FormatPreset& preset : FormatPresets::All())
        presetNames << preset.name;
    formats.sort();
    presetNames.sort();
    EXPECT_EQ(formats, presetNames);

    AVCCTL::InitialParam(box, true);
    EXPECT_EQ(box.rows, (QStringList{"MP3 - MPEG Layer-3 Audio (*.mp3)", "WAV - Waveform Audio (*.wav)",
                                     "AAC - Advanced Audio Coding (*.aac)", "AC3 - Dolby Digital AC-3 (*.ac3)"}));
}

TEST_F(AVCCTLTest, TheOutputNameIsTheFirstFreeNumberedName)
{
    struct Case {
        const char* what;
        QString input;
        QStringList present;
        QString format;
        QString expected;
    };
    const Case cases[] = {
        {"first number", "/v/clip.flv", {}, "WMV - Windows Media Video (*.wmv)", "clip(1).wmv"},
        {"after two taken", "/v/clip.flv", {"clip(1).wmv", "clip(2).wmv"}, "WMV - Windows Media Video (*.wmv)",
         "clip(3).wmv"},
        {"the unnumbered name is never used", "/v/clip.flv", {"clip.wmv"}, "WMV - Windows Media Video (*.wmv)",
         "clip(1).wmv"},
        {"base name before the first dot", "/v/my.video.flv", {}, "Mobile Phone 3GP Video (*.3gp)", "my(1).3gp"},
        {"a name without a dot keeps itself", "/v/clip", {}, "MP3 - MPEG Layer-3 Audio (*.mp3)", "clip(1).mp3"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString outDir = folder.path() + "/";
        for (const QString& name : c.present)
            touch(outDir + name);
        AVCCTL ctl;
        QSignalSpy progress(&ctl, &AVCCTL::Progress);
        QSignalSpy status(&ctl, &AVCCTL::Status);
        ctl.ConvertFLV(c.format, c.input, outDir, true);
        EXPECT_EQ(ctl.TargetFileName(), c.expected) << c.what;
        EXPECT_EQ(ctl.TargetFile(), outDir + c.expected) << c.what;
        EXPECT_TRUE(QFileInfo(ctl.TargetFile()).isFile()) << c.what;
        EXPECT_EQ(QFileInfo(ctl.TargetFile()).size(), 0) << c.what;
        EXPECT_EQ(progress.size() + status.size(), 0) << c.what;
        EXPECT_FALSE(ctl.Busy()) << c.what;
    }
}

TEST_F(AVCCTLTest, AnUnknownFormatEndsWithAnErrorStatusAndLeavesTheControlFree)
{
    const QString input = dir.filePath("clip.flv");
    touch(input);
    for (const QString& format : {QString("-----------------General Video-------------------"), QString(),
                                  QString("wmv - windows media video (*.wmv)")}) {
        AVCCTL ctl;
        ctl.ConvertFLV(format, input, out, true);
        EXPECT_EQ(ctl.TargetFileName(), QString()) << format.toStdString();

        QSignalSpy status(&ctl, &AVCCTL::Status);
        ctl.ConvertFLV(format, input, out);
        ASSERT_EQ(status.size(), 1) << format.toStdString();
        EXPECT_EQ(status[0][0].toString(), AVCCTL::UnknownFormatText());
        EXPECT_FALSE(ctl.Busy());
    }
    EXPECT_TRUE(QDir(out).isEmpty());

    // Without an input name there is no output name either.
    AVCCTL ctl;
    QSignalSpy status(&ctl, &AVCCTL::Status);
    ctl.ConvertFLV("WMV - Windows Media Video (*.wmv)", QString(), out);
    EXPECT_EQ(status.value(0).value(0).toString(), AVCCTL::NoOutputNameText());
    EXPECT_FALSE(ctl.Busy());
}

TEST_F(AVCCTLTest, EveryPresetMakesItsFormatThroughTheConverter)
{
    const QString video = dir.filePath("clip.flv");
    const QString audio = dir.filePath("tone.mp3");
    ASSERT_TRUE(MediaFixtures::makeClip(video, 1));
    ASSERT_TRUE(MediaFixtures::makeClip(audio, 1, false));

    struct Case {
        QString format;
        QStringList streams;
    };
    const Case cases[] = {
        {"WMV - Windows Media Video (*.wmv)", {"video:wmv2:160x120", "audio:wmav2"}},
        {"AVI - DivX Video (*.avi)", {"video:mpeg4:160x120", "audio:mp3"}},
        {"AVI - XviD Video (*.avi)", {"video:mpeg4:160x120", "audio:mp3"}},
        {"MPEG-1 Video (*.mpg)", {"video:mpeg1video:160x120", "audio:mp2"}},
        {"MPEG-2 Video (*.mpg)", {"video:mpeg2video:160x120", "audio:mp2"}},
        {"MPEG-4 Video (*.mp4)", {"video:mpeg4:160x120", "audio:aac"}},
        {"MOV - QuickTime Video (*.mov)", {"video:mpeg4:160x120", "audio:aac"}},
        {"FLV - Flash Video (*.flv)", {"video:flv1:160x120", "audio:mp3"}},
        {"SWF - Shockwave Flash (*.swf)", {"audio:mp3", "video:flv1:160x120"}},
        {"Mobile Phone 3GP Video (*.3gp)", {"video:h263:176x144", "audio:amr_nb"}},
        {"iPad MPEG-4 Video 640x480 (*.mp4)", {"video:mpeg4:640x480", "audio:aac"}},
        {"iPod MPEG-4 Video 320x240 (*.mp4)", {"video:mpeg4:320x240", "audio:aac"}},
        {"iPod Touch MPEG-4 Video 480x320 (*.mp4)", {"video:mpeg4:480x320", "audio:aac"}},
        {"iPhone MPEG-4 Video 480x320 (*.mp4)", {"video:mpeg4:480x320", "audio:aac"}},
        {"BlackBerry MPEG-4 Video (*.mp4)", {"video:mpeg4:320x240", "audio:aac"}},
        {"Gphone MPEG-4 Video (*.mp4)", {"video:mpeg4:320x240", "audio:aac"}},
        {"PSP MPEG-4 Video (*.mp4)", {"video:mpeg4:368x208", "audio:aac"}},
        {"Zune MPEG-4 Video (*.mp4)", {"video:mpeg4:320x240", "audio:aac"}},
        {"Zune WMV Windows Media Video (*.wmv)", {"video:wmv2:320x240", "audio:wmav2"}},
        {"MP3 - MPEG Layer-3 Audio (*.mp3)", {"audio:mp3"}},
        {"WAV - Waveform Audio (*.wav)", {"audio:pcm_s16le"}},
        {"AAC - Advanced Audio Coding (*.aac)", {"audio:aac"}},
        {"AC3 - Dolby Digital AC-3 (*.ac3)", {"audio:ac3"}},
    };
    ASSERT_EQ(std::size(cases), FormatPresets::All().size());
    for (const Case& c : cases) {
        const FormatPreset* preset = FormatPresets::Find(c.format);
        ASSERT_NE(preset, nullptr) << c.format.toStdString();
        const bool audioOnly = preset->value(AVCSetting::VideoCodec).isEmpty();
        AVCCTL ctl;
        QSignalSpy status(&ctl, &AVCCTL::Status);
        ctl.ConvertFLV(c.format, audioOnly ? audio : video, out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !status.isEmpty(); }, 60000)) << c.format.toStdString();
        ASSERT_EQ(status.size(), 1) << c.format.toStdString();
        EXPECT_EQ(status[0][0].toString(), "Done") << c.format.toStdString();
        EXPECT_TRUE(ctl.TargetFileName().endsWith(preset->extension)) << c.format.toStdString();
        EXPECT_GT(QFileInfo(ctl.TargetFile()).size(), 0) << c.format.toStdString();
        QStringList streams = MediaFixtures::probeStreams(ctl.TargetFile());
        streams.sort();
        QStringList expected = c.streams;
        expected.sort();
        EXPECT_EQ(streams, expected) << c.format.toStdString();
    }
}

TEST_F(AVCCTLTest, ARunReportsProgressAndDoneOnce)
{
    const QString input = dir.filePath("clip.flv");
    ASSERT_TRUE(MediaFixtures::makeClip(input, 2));
    AVCCTL ctl;
    QSignalSpy progress(&ctl, &AVCCTL::Progress);
    QSignalSpy status(&ctl, &AVCCTL::Status);
    bool busyInside = false;
    int nestedProgress = -1;
    QObject::connect(&ctl, &AVCCTL::Progress, &ctl, [&] {
        if (nestedProgress >= 0)
            return;
        busyInside = ctl.Busy();
        // A second call on a busy control returns without raising anything.
        const qsizetype before = progress.size();
        ctl.ConvertFLV("WMV - Windows Media Video (*.wmv)", input, out);
        nestedProgress = int(progress.size() - before);
    });
    ctl.ConvertFLV("WMV - Windows Media Video (*.wmv)", input, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.isEmpty(); }, 60000));
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(nestedProgress, 0);
    ASSERT_GE(progress.size(), 1);
    EXPECT_EQ(progress[0], (QVariantList{0, 1}));
    // The converter's last report: the clip's length and the position at its end.
    EXPECT_EQ(progress.last(), (QVariantList{2, 2}));
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(status.value(0).value(0).toString(), "Done");
    EXPECT_FALSE(ctl.Busy());
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"clip(1).wmv"});
}

TEST_F(AVCCTLTest, CancelEndsOnlyItsOwnConversionWhileAnotherGoesOn)
{
    const QString fifoA = dir.filePath("a.nut");
    const QString fifoB = dir.filePath("b.nut");
    LiveSource sourceA(fifoA, 30);
    std::unique_ptr<LiveSource> sourceB;
    AVCCTL first;
    AVCCTL second;
    QStringList firstStatus;
    QStringList secondStatus;
    QObject::connect(&first, &AVCCTL::Status, &first, [&](const QString& s) { firstStatus << s; });
    // The first run's end is told while the second, started after it, still runs.
    QStringList firstStatusWhenSecondEnded;
    QObject::connect(&second, &AVCCTL::Status, &second, [&](const QString& s) {
        secondStatus << s;
        firstStatusWhenSecondEnded = firstStatus;
    });

    bool secondStarted = false;
    int stoppedAt = -1;
    int secondLast = 0;
    bool firstGoneWhileSecondRan = false;
    QString firstOutput;
    QObject::connect(&first, &AVCCTL::Progress, &first, [&](int, int current) {
        if (current >= 1 && !secondStarted) {
            secondStarted = true;
            // The second job starts from the event loop, as a job's timer would.
            QTimer::singleShot(0, &second, [&] {
                sourceB = std::make_unique<LiveSource>(fifoB, 4);
                second.ConvertFLV("WMV - Windows Media Video (*.wmv)", fifoB, out);
            });
        }
    });
    QObject::connect(&second, &AVCCTL::Progress, &second, [&](int, int current) {
        secondLast = current;
        if (current >= 1 && stoppedAt < 0) {
            firstOutput = first.TargetFile();
            stoppedAt = current;
            first.ConvertFLVStop();
        } else if (stoppedAt >= 0 && current > stoppedAt) {
            firstGoneWhileSecondRan = firstGoneWhileSecondRan
                || (ffmpegProcessesFor(firstOutput) == 0 && ffmpegProcessesFor(second.TargetFile()) == 1);
        }
    });

    first.ConvertFLV("FLV - Flash Video (*.flv)", fifoA, out);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !firstStatus.isEmpty() && !secondStatus.isEmpty(); }, 20000));

    ASSERT_GE(stoppedAt, 1);
    EXPECT_TRUE(firstStatus.contains("Cancelled")) << firstStatus.join(',').toStdString();
    EXPECT_FALSE(firstStatus.contains("Done")) << firstStatus.join(',').toStdString();
    EXPECT_EQ(first.TargetFile(), QString());
    EXPECT_EQ(secondStatus, QStringList{"Done"});
    EXPECT_TRUE(firstStatusWhenSecondEnded.contains("Cancelled"));
    EXPECT_EQ(firstStatus.count("Cancelled"), firstStatus.size());
    EXPECT_GT(secondLast, stoppedAt);
    EXPECT_TRUE(firstGoneWhileSecondRan);
    EXPECT_GT(MediaFixtures::probeDuration(out + "b(1).wmv"), 3.0);
}

TEST_F(AVCCTLTest, AStopBeforeTheRunLeavesNothingToRun)
{
    const QString input = dir.filePath("clip.flv");
    touch(input);
    AVCCTL ctl;
    QSignalSpy status(&ctl, &AVCCTL::Status);
    ctl.ConvertFLVStop();
    ctl.ConvertFLV("WMV - Windows Media Video (*.wmv)", input, out);
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(status.value(0).value(0).toString(), "Cancelled");
    EXPECT_FALSE(ctl.Busy());
}
