#include "convert/AVC.h"
#include "convert/ConverterOutput.h"
#include "platform/ConsoleTool.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

QString touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

TEST(AVCCommand, OptionsFollowTheFixedOrderWhateverTheOrderOfSetting)
{
    struct Case {
        const char* what;
        QList<QPair<AVCSetting, QString>> settings;
        QString expected;
    };
    const Case cases[] = {
        {"WMV",
         {{AVCSetting::VideoCodec, "wmv2"},
          {AVCSetting::VideoBitrate, "768k"},
          {AVCSetting::VideoFrameRate, "29.97"},
          {AVCSetting::AudioCodec, "wmav2"},
          {AVCSetting::AudioBitrate, "128k"},
          {AVCSetting::AudioSamples, "44100"},
          {AVCSetting::AudioChannels, "2"}},
         "-y -b 768k -r 29.97 -vcodec wmv2 -acodec wmav2 -ab 128k -ar 44100 -ac 2 "},
        {"MP3",
         {{AVCSetting::AudioCodec, "libmp3lame"},
          {AVCSetting::AudioBitrate, "128k"},
          {AVCSetting::AudioSamples, "44100"},
          {AVCSetting::AudioChannels, "2"},
          {AVCSetting::ForceFormat, "mp3"}},
         "-y -f mp3 -acodec libmp3lame -ab 128k -ar 44100 -ac 2 "},
        {"every text setting",
         {{AVCSetting::AudioChannels, "ac"},     {AVCSetting::AudioSamples, "ar"},
          {AVCSetting::AudioBitrate, "ab"},      {AVCSetting::AudioFourCCTag, "atag"},
          {AVCSetting::AudioCodec, "acodec"},    {AVCSetting::MaxVideoBitrate, "maxrate"},
          {AVCSetting::VideoQuantiserScale, "q"}, {AVCSetting::GroupOfPictureSize, "g"},
          {AVCSetting::RateControlBuffer, "buf"}, {AVCSetting::TargetFormat, "target"},
          {AVCSetting::ForceFormat, "f"},        {AVCSetting::VideoBitrateTolerance, "bt"},
          {AVCSetting::VideoAspectRatio, "asp"}, {AVCSetting::VideoFourCCTag, "vtag"},
          {AVCSetting::VideoCodec, "vcodec"},    {AVCSetting::VideoSize, "s"},
          {AVCSetting::VideoFrameRate, "r"},     {AVCSetting::VideoBitrate, "b"}},
         "-y -b b -r r -s s -vcodec vcodec -vtag vtag -aspect asp -bt bt -f f -target target -bufsize buf -g g "
         "-qscale q -maxrate maxrate -deinterlace -sameq -acodec acodec -atag atag -ab ab -ar ar -ac ac "},
    };
    std::mt19937 shuffle(7);
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            auto settings = c.settings;
            std::shuffle(settings.begin(), settings.end(), shuffle);
            AVC avc;
            for (const auto& [setting, value] : settings)
                avc.Set(setting, value);
            const bool flags = QString(c.what) == "every text setting";
            avc.SetSameQuality(flags);
            avc.SetDeInterlace(flags);
            EXPECT_EQ(avc.OptionText(true), c.expected) << c.what;
        }
    }
}

TEST(AVCCommand, ArgumentsAreSourceOptionsDestinationWithOneArgumentPerPath)
{
    QTemporaryDir dir;
    const QString source = touch(dir.filePath("my clip.flv"));
    const QString dest = touch(dir.filePath("out put.avi"));
    AVC avc;
    avc.Set(AVCSetting::SourceFile, source);
    avc.Set(AVCSetting::DestFile, dest);
    EXPECT_EQ(avc.OptionText(false), QString());
    EXPECT_EQ(avc.Arguments(false), (QStringList{"-i", source, dest}));

    avc.Set(AVCSetting::VideoCodec, "mpeg4 -vtag divx");
    EXPECT_EQ(avc.Arguments(true), (QStringList{"-i", source, "-y", "-vcodec", "mpeg4", "-vtag", "divx", dest}));
}

TEST(AVCCommand, AMissingFileHasAnEmptyShortForm)
{
    QTemporaryDir dir;
    AVC avc;
    avc.Set(AVCSetting::SourceFile, dir.filePath("gone.flv"));
    avc.Set(AVCSetting::DestFile, dir.filePath("gone.wmv"));
    EXPECT_EQ(avc.Arguments(false), (QStringList{"-i", "", ""}));
}

TEST(ConverterOutputReading, LengthAndPositionPerChunk)
{
    struct Case {
        const char* what;
        QStringList chunks;
        int duration;
        QList<int> positions;
    };
    const Case cases[] = {
        {"length", {"  Duration: 01:02:03.45, start: 0.0"}, 3723, {}},
        {"length not available, then never looked for again",
         {"  Duration: N/A, start", "  Duration: 00:00:10.00,"}, 0, {}},
        {"a cut marker is found in neither chunk, then later",
         {"  Durat", "ion: 00:00:10.00, ", "  Duration: 00:00:20.00,"}, 20, {}},
        {"halves to even", {"size= 1kB time=12.5 bitrate", "time=13.5 bitrate"}, 0, {12, 14}},
        {"zero and clock texts raise nothing", {"time=0.00 bitrate", "time=00:00:12.34 bitrate", "time=N/A"}, 0, {}},
        {"a chunk with two positions reports the first", {"time=3.00 x\rtime=4.00 x\r"}, 0, {3}},
        {"NUL characters are dropped", {QString("time=") + QChar(0) + "5.00 x"}, 0, {5}},
        {"length and position in one chunk", {"Duration: 00:01:00.00, ... time=30.40 b"}, 60, {30}},
    };
    for (const Case& c : cases) {
        ConverterOutput reader;
        QList<int> positions;
        for (const QString& chunk : c.chunks) {
            if (const auto p = reader.Read(chunk))
                positions.append(*p);
        }
        EXPECT_EQ(reader.Duration(), c.duration) << c.what;
        EXPECT_EQ(positions, c.positions) << c.what;
    }
}

TEST(ConverterOutputReading, NumbersAreReadFromTheStartWhateverTheLocale)
{
    EXPECT_DOUBLE_EQ(ConverterOutput::ReadNumber(u"12.34 and more"), 12.34);
    EXPECT_DOUBLE_EQ(ConverterOutput::ReadNumber(u"   7"), 7);
    EXPECT_DOUBLE_EQ(ConverterOutput::ReadNumber(u"00:01:02"), 0);
    EXPECT_DOUBLE_EQ(ConverterOutput::ReadNumber(u"N/A"), 0);
    EXPECT_DOUBLE_EQ(ConverterOutput::ReadNumber(u"12,5"), 12);
    EXPECT_EQ(ConverterOutput::ClockSeconds(u"00:00:02"), 2);
    EXPECT_EQ(ConverterOutput::ClockSeconds(u"00:02"), 0);
}

TEST(AVCEvents, PositionsAreConvertingUntilACancelThenCancelled)
{
    AVC avc;
    QSignalSpy converting(&avc, &AVC::Converting);
    QSignalSpy cancelled(&avc, &AVC::Cancelled);
    QSignalSpy complete(&avc, &AVC::Complete);
    avc.mDosOutputs_ReceiveOutputs("  Duration: 00:00:30.00, start");
    avc.mDosOutputs_ReceiveOutputs("frame=1 time=2.50 x");
    ASSERT_EQ(converting.size(), 1);
    EXPECT_EQ(converting[0], (QVariantList{30, 2}));
    avc.CancelConvert();
    avc.mDosOutputs_ReceiveOutputs("frame=2 time=3.50 x");
    avc.mDosOutputs_ReceiveOutputs("frame=2 time=N/A x");
    EXPECT_EQ(converting.size(), 1);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(complete.size(), 0);
}

class AVCRun : public ::testing::Test {
protected:
    void SetUp() override { ProgramFolder::setPath(TW_PROGRAM_DIR); }
    void TearDown() override { ProgramFolder::setPath(QString()); }

    QTemporaryDir dir;
};

TEST_F(AVCRun, MissingNamesAndAMissingConverterGiveOneErrorAndNothingElse)
{
    QTemporaryDir emptyProgramFolder;
    struct Case {
        const char* what;
        QString source;
        QString dest;
        QString programFolder;
        QString message;
        bool destMade;
    };
    const QString source = touch(dir.filePath("in.flv"));
    const Case cases[] = {
        {"no source", "", dir.filePath("a.wmv"), TW_PROGRAM_DIR, "No source filename defined", false},
        {"no destination", source, "", TW_PROGRAM_DIR, "No destination filename defined", false},
        {"no converter", source, dir.filePath("b.wmv"), emptyProgramFolder.path(), "Unable to locate avformat.dll",
         true},
    };
    for (const Case& c : cases) {
        ProgramFolder::setPath(c.programFolder);
        AVC avc;
        QSignalSpy errors(&avc, &AVC::ErrorEvent);
        QSignalSpy complete(&avc, &AVC::Complete);
        avc.Set(AVCSetting::SourceFile, c.source);
        avc.Set(AVCSetting::DestFile, c.dest);
        avc.ConvertMedia(true);
        ASSERT_EQ(errors.size(), 1) << c.what;
        EXPECT_EQ(errors[0][0].toString(), c.message) << c.what;
        EXPECT_EQ(complete.size(), 0) << c.what;
        if (!c.dest.isEmpty()) {
            EXPECT_EQ(QFileInfo::exists(c.dest), c.destMade) << c.what;
        }
    }
}

TEST_F(AVCRun, AFailingConverterIsAnErrorNotComplete)
{
    // An input that is no media file: ffmpeg exits with an error.
    QFile notMedia(dir.filePath("in.flv"));
    ASSERT_TRUE(notMedia.open(QIODevice::WriteOnly));
    notMedia.write("not a video");
    notMedia.close();
    AVC avc;
    QSignalSpy errors(&avc, &AVC::ErrorEvent);
    QSignalSpy complete(&avc, &AVC::Complete);
    avc.Set(AVCSetting::SourceFile, notMedia.fileName());
    avc.Set(AVCSetting::DestFile, dir.filePath("out.wmv"));
    avc.ConvertMedia(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty() || !complete.isEmpty(); }, 30000));
    EXPECT_EQ(complete.size(), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), AVC::FailedText());
    EXPECT_TRUE(avc.Runner()->Outputs().contains("Invalid data")) << avc.Runner()->Outputs().toStdString();
}

TEST_F(AVCRun, TheDestinationIsMadeButAnExistingOneIsNotEmptied)
{
    const QString source = touch(dir.filePath("in.flv"));
    QFile dest(dir.filePath("out.wmv"));
    ASSERT_TRUE(dest.open(QIODevice::WriteOnly));
    dest.write("kept");
    dest.close();
    // Without a converter nothing runs, so the destination shows only what the check did.
    QTemporaryDir emptyProgramFolder;
    ProgramFolder::setPath(emptyProgramFolder.path());
    AVC avc;
    avc.Set(AVCSetting::SourceFile, source);
    avc.Set(AVCSetting::DestFile, dest.fileName());
    avc.ConvertMedia(true);
    EXPECT_EQ(QFileInfo(dest.fileName()).size(), 4);
}
