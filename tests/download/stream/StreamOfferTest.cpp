#include "download/stream/StreamDownload.h"
#include "download/stream/StreamOffer.h"
#include "settings/cInifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

StreamQuality quality(int width, int height, qint64 bandwidth)
{
    StreamQuality q;
    q.width = width;
    q.height = height;
    q.bandwidth = bandwidth;
    return q;
}

StreamInfo twoQualities()
{
    StreamInfo info;
    info.duration = 60;
    info.qualities = {quality(1280, 720, 2000000), quality(640, 360, 800000)};
    return info;
}

TEST(StreamOfferTest, SizeEstimateQualitiesAndNotes)
{
    StreamInfo info = twoQualities();
    EXPECT_EQ(StreamOffer::fileSizeText(info, 0), QStringLiteral("File Size:~14.31MB (estimate)"));
    EXPECT_EQ(StreamOffer::fileSizeText(info, 1), QStringLiteral("File Size:~5.72MB (estimate)"));
    EXPECT_EQ(StreamOffer::qualityLabels(info),
              (QStringList{QStringLiteral("1280x720, 2.00 Mbps"), QStringLiteral("640x360, 800 kbps")}));
    EXPECT_TRUE(StreamOffer::showsQualityBox(info));
    EXPECT_TRUE(StreamOffer::canStart(info));
    EXPECT_TRUE(StreamOffer::note(info).isEmpty());

    info.qualities.removeLast();
    EXPECT_FALSE(StreamOffer::showsQualityBox(info)) << "no box without a choice";
    info.qualities.first().bandwidth = 0;
    EXPECT_EQ(StreamOffer::fileSizeText(info, 0), QStringLiteral("File Size:unknown"));

    StreamInfo live = twoQualities();
    live.live = true;
    live.duration = -1;
    EXPECT_EQ(StreamOffer::fileSizeText(live, 0), QStringLiteral("File Size:live"));
    EXPECT_TRUE(StreamOffer::note(live).contains("recorded until you press Stop"));
    EXPECT_TRUE(StreamOffer::canStart(live));

    StreamInfo locked = twoQualities();
    locked.isProtected = true;
    EXPECT_FALSE(StreamOffer::canStart(locked));
    EXPECT_TRUE(StreamOffer::note(locked).contains("cannot be saved"));
}

TEST(StreamOfferTest, TheBoxOffersPicturesAndLeavesTheAudioAloneOut)
{
    StreamInfo info = twoQualities();
    StreamQuality audio;
    audio.bandwidth = 96000;
    info.qualities.append(audio);
    EXPECT_EQ(StreamOffer::boxQualities(info), (QList<int>{0, 1}));
    EXPECT_EQ(StreamOffer::qualityLabels(info).size(), 2);
    info.qualities = {audio};
    EXPECT_EQ(StreamOffer::boxQualities(info), QList<int>{0}) << "audio alone is all there is";
    EXPECT_EQ(StreamOffer::qualityLabels(info), QStringList{QStringLiteral("96 kbps")});
    EXPECT_FALSE(StreamOffer::showsQualityBox(info));
}

TEST(StreamOfferTest, TheAudioBoxOffersLanguagesWithTheDefaultChosen)
{
    const auto rendition = [](const char* language, const char* uri, bool isDefault = false) {
        return StreamRendition{QString::fromLatin1(language), {}, QUrl(QString::fromLatin1(uri)), isDefault};
    };
    const struct {
        const char* name;
        QList<StreamRendition> audios;
        QStringList labels; // empty: no box
        int chosen;
    } cases[] = {
        {"two languages, the second the default",
         {rendition("en", "http://h/en.m3u8"), rendition("fr", "http://h/fr.m3u8", true)},
         {"English (en)", "French (fr)"},
         1},
        {"an unknown code shown as it is", {rendition("en", "http://h/en.m3u8", true), rendition("zz9", "http://h/x.m3u8")},
         {"English (en)", "zz9"},
         0},
        {"one language twice is no choice",
         {rendition("en", "http://h/a.m3u8", true), rendition("EN", "http://h/b.m3u8")},
         {},
         0},
        {"renditions without a language", {rendition("", "http://h/a.m3u8", true), rendition("", "http://h/b.m3u8")}, {}, 0},
    };
    for (const auto& c : cases) {
        StreamInfo info = twoQualities();
        StreamQuality& q = info.qualities[0];
        q.audios = c.audios;
        for (const StreamRendition& r : c.audios) {
            if (r.isDefault)
                q.audioPlaylist = r.playlist;
        }
        const StreamOffer::AudioChoice choice = StreamOffer::audioChoice(info, 0);
        EXPECT_EQ(choice.labels, c.labels) << c.name;
        EXPECT_EQ(choice.shown(), !c.labels.isEmpty()) << c.name;
        EXPECT_EQ(choice.chosen, c.chosen) << c.name;
        EXPECT_FALSE(StreamOffer::audioChoice(info, 1).shown()) << c.name << ": the other quality has no renditions";
    }
}

TEST(StreamOfferTest, NamesFromThePageTitleOrTheAddress)
{
    const QTime now(22, 32, 7);
    const struct {
        const char* url;
        const char* title;
        const char* name;
    } cases[] = {
        {"http://www.quillfen.com/v/clip42/index.m3u8?t=1", "", "quillfen_clip42_index"},
        {"http://www.quillfen.com/v/clip42/index.m3u8", "A talk: part 1/2", "A talk_ part 1_2"},
        {"http://www.quillfen.com/stream.mpd", "", "quillfen_stream"},
        {"http://www.quillfen.com/", "", "quillfen_103207"},
        {"http://www.quillfen.com/", "-\x1b[2J- ..Title\x07", "[2J- ..Title"},
        {"http://www.quillfen.com/", "...", "quillfen_103207"},
    };
    for (const auto& c : cases) {
        const DownloadDefaults d = StreamOffer::defaults(QString::fromLatin1(c.url), QString::fromUtf8(c.title), now);
        EXPECT_EQ(d.saveName, QString::fromUtf8(c.name)) << c.url;
        EXPECT_EQ(d.extension, QStringLiteral("mp4"));
        EXPECT_EQ(d.formatText, QStringLiteral("Original Format(No Conversion)(*.mp4)"));
    }
    // A NUL in the title once cut the name short onto a file of the user's.
    const QString nul = QStringLiteral("important.docx") + QChar(0) + QStringLiteral(" trailer");
    EXPECT_EQ(StreamOffer::defaults(QStringLiteral("http://www.quillfen.com/"), nul, now).saveName,
              QStringLiteral("important.docx trailer"));
    // A title longer than a file name may be is cut, between characters.
    const QString longName = StreamOffer::defaults(QStringLiteral("http://www.quillfen.com/"), QString(300, u'\u00e9'), now).saveName;
    EXPECT_EQ(longName, QString(100, u'\u00e9'));
}

TEST(StreamOfferTest, SegmentsAtOnceFromTheSettings)
{
    const struct {
        const char* line;
        int parallel;
    } cases[] = {{"", 6}, {"Segments at once=3\n", 3}, {"Segments at once=16\n", 16},
                 {"Segments at once=0\n", 6}, {"Segments at once=40\n", 6}, {"Segments at once=many\n", 6}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setting.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Download]\nMax simultaneous jobs=3\n") + c.line);
        file.close();
        cInifile ini;
        ini.setPath(path);
        EXPECT_EQ(StreamDownload::parallelFromSettings(ini), c.parallel) << c.line;
    }
}

} // namespace
