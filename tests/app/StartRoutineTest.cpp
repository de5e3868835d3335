#include "app/DownloadFolder.h"
#include "app/HeaderTextFit.h"
#include "app/JobFiles.h"
#include "app/SingleInstance.h"
#include "app/StartRoutine.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records every step the start routine takes.
class RecordingSteps : public StartSteps {
public:
    bool coreDllPresent = true;
    bool secondInstance = false;
    bool updateDue = false;
    QString configuredTypes;
    QStringList seen;

    bool fileExists(const QString& path) override
    {
        seen << QStringLiteral("exists ") + path;
        return coreDllPresent;
    }
    void showMissedRequisite() override { seen << QStringLiteral("missed"); }
    void loadOptions() override { seen << QStringLiteral("options"); }
    bool anotherInstanceRunning() override
    {
        seen << QStringLiteral("instance");
        return secondInstance;
    }
    QString monitorFileTypesSetting() override
    {
        seen << QStringLiteral("types");
        return configuredTypes;
    }
    bool needCheckUpdate() override
    {
        seen << QStringLiteral("due?");
        return updateDue;
    }
    void runUpdateStart() override { seen << QStringLiteral("update"); }
    void showMainWindow() override { seen << QStringLiteral("main"); }
};

TEST(StartInitial, MissingCoreDllShowsOnlyTheMessage)
{
    RecordingSteps steps;
    steps.coreDllPresent = false;
    QString types;
    EXPECT_EQ(StartInitial(steps, QStringLiteral("/opt/tw/"), types), StartOutcome::MissedRequisite);
    EXPECT_EQ(steps.seen, (QStringList{QStringLiteral("exists /opt/tw/Core.dll"), QStringLiteral("missed")}));
}

TEST(StartInitial, SecondInstanceEndsAfterTheOptionsLoadedAndShowsNothing)
{
    RecordingSteps steps;
    steps.secondInstance = true;
    QString types;
    EXPECT_EQ(StartInitial(steps, QStringLiteral("/opt/tw/"), types), StartOutcome::SecondInstance);
    EXPECT_EQ(steps.seen, (QStringList{QStringLiteral("exists /opt/tw/Core.dll"), QStringLiteral("options"),
                                       QStringLiteral("instance")}));
}

TEST(StartInitial, FirstInstanceShowsTheMainWindowOrTheUpdateStart)
{
    for (const bool due : {false, true}) {
        RecordingSteps steps;
        steps.updateDue = due;
        QString types;
        EXPECT_EQ(StartInitial(steps, QStringLiteral("/opt/tw/"), types),
                  due ? StartOutcome::UpdateStarted : StartOutcome::MainShown);
        EXPECT_EQ(steps.seen, (QStringList{QStringLiteral("exists /opt/tw/Core.dll"), QStringLiteral("options"),
                                           QStringLiteral("instance"), QStringLiteral("types"),
                                           QStringLiteral("due?"), due ? QStringLiteral("update") : QStringLiteral("main")}));
        EXPECT_EQ(types, builtInMonitorFileTypes());
    }
}

TEST(StartInitial, ConfiguredFileTypesReplaceTheBuiltInList)
{
    RecordingSteps steps;
    steps.configuredTypes = QStringLiteral(".ogg;");
    QString types;
    StartInitial(steps, QStringLiteral("/opt/tw/"), types);
    EXPECT_EQ(types, QStringLiteral(".ogg;"));
    EXPECT_EQ(builtInMonitorFileTypes().count(QStringLiteral(".mp3;")), 2);
}

TEST(DownloadFolder, MissingFolderIsCreatedOneLevelOnly)
{
    QTemporaryDir tmp;
    const QString sep = QDir::separator();
    const QString made = tmp.path() + sep + QStringLiteral("Downloads") + sep;
    DownloadFolderResult result = prepareDownloadFolder(made);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(QDir(made).exists());
    EXPECT_EQ(result.downloadPath, made);

    const QString deep = tmp.path() + sep + QStringLiteral("a") + sep + QStringLiteral("b") + sep;
    result = prepareDownloadFolder(deep);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.checkedPath, tmp.path() + sep + QStringLiteral("a") + sep + QStringLiteral("b"));
    EXPECT_FALSE(QDir(tmp.path() + sep + QStringLiteral("a")).exists());
    EXPECT_EQ(invalidSaveDirectoryMessage(result.checkedPath),
              u'\'' + result.checkedPath + QStringLiteral("' is Invalid Save Directory!"));
}

TEST(DownloadFolder, AFileInTheWayIsInvalid)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("taken"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(prepareDownloadFolder(file + QDir::separator()).ok);
}

TEST(DownloadFolder, TextWithoutSeparatorIsNeitherTestedNorCreated)
{
    QTemporaryDir tmp;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    const DownloadFolderResult result = prepareDownloadFolder(QStringLiteral("D:"));
    QDir::setCurrent(cwd);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(QDir(tmp.filePath(QStringLiteral("D:"))).exists());
    EXPECT_EQ(result.downloadPath, QStringLiteral("D:") + QDir::separator());
}

TEST(DownloadFolder, ForbiddenCharactersBecomeUnderscores)
{
    QTemporaryDir tmp;
    const QString sep = QDir::separator();
    const DownloadFolderResult result = prepareDownloadFolder(tmp.path() + sep + QStringLiteral("we?ird|dl"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.downloadPath, tmp.path() + sep + QStringLiteral("we_ird_dl") + sep);
}

TEST(HeaderText, CutFromTheRightWithEllipsis)
{
    // Every character 7 pixels wide; text is drawn 5 pixels in.
    const auto measure = [](const QString& s) { return static_cast<int>(s.size()) * 7; };
    const struct {
        QString text;
        int width;
        QString shown;
    } cases[] = {
        {QStringLiteral("Size"), 33, QStringLiteral("Size")},          // 28 fits in 33 - 5
        {QStringLiteral("Completed"), 68, QStringLiteral("Completed")}, // 63 fits exactly
        {QStringLiteral("Completed"), 67, QStringLiteral("Compl...")},  // 56 fits in 62
        {QStringLiteral("Completed"), 61, QStringLiteral("Compl...")},
        {QStringLiteral("Completed"), 60, QStringLiteral("Comp...")},
        {QStringLiteral("Status") + QString(40, u' '), 100, QStringLiteral("Status    ...")},
        {QStringLiteral("ActionType"), 40, QStringLiteral("Ac...")},
        {QStringLiteral("ActionType"), 38, QString()}, // "A..." would be all that is left
        {QStringLiteral("URL"), 20, QString()}, // only "U" would be left: not drawn
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitHeaderText(c.text, c.width, measure), c.shown) << c.text.toStdString() << " @" << c.width;
}

TEST(JobFilesOfARow, PlayAddsTheSeparatorConvertDoesNot)
{
    JobEntry row;
    row.Name = QStringLiteral("clip.mp4");
    const QString sep = QDir::separator();
    row.Path = QStringLiteral("/srv/out");
    EXPECT_EQ(JobFiles::fileOf(row), QStringLiteral("/srv/out") + sep + QStringLiteral("clip.mp4"));
    EXPECT_EQ(JobFiles::convertSourceOf(row), QStringLiteral("/srv/outclip.mp4"));
    row.Path = QStringLiteral("/srv/out") + sep;
    EXPECT_EQ(JobFiles::fileOf(row), JobFiles::convertSourceOf(row));
}

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir tmp;
    auto first = std::make_unique<SingleInstance>(tmp.path(), QStringLiteral("tw"));
    ASSERT_TRUE(first->tryAcquire());
    SingleInstance second(tmp.path(), QStringLiteral("tw"));
    EXPECT_FALSE(second.tryAcquire());
    first.reset();
    EXPECT_TRUE(second.tryAcquire());
}

} // namespace
