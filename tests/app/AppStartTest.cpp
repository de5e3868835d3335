#include "app/AppStart.h"
#include "app/frmMain.h"
#include "platform/ProgramFolder.h"
#include "settings/frmOptions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Answers every message box that opens and remembers what it said.
class MessageCatcher : public QObject {
public:
    MessageCatcher()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                seen << box->windowTitle() + u'|' + box->text();
                icons << box->icon();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }
    QStringList seen;
    QList<QMessageBox::Icon> icons;

private:
    QTimer timer_;
};

} // namespace

class AppStartTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;

    QString program() const { return folder_->path() + QDir::separator(); }

    void lay(const QString& location, bool coreDll = true)
    {
        if (coreDll)
            QVERIFY(QFile::copy(QStringLiteral(TW_PROGRAM_DIR "Core.dll"), program() + QStringLiteral("Core.dll")));
        QFile ini(program() + QStringLiteral("setting.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[General]\nCheck for update automatically=1\nRunDay=01-01-2000\nRunDays=6\n[Monitor]\n"
                                 "Monitor file types=.ogg;\n[Download]\nDefault location=%1\n")
                      .arg(location)
                      .toUtf8());
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        const QString run = folder_->filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", run.toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_->filePath(QStringLiteral("config")).toUtf8());
        qputenv("HOME", folder_->path().toUtf8());
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
    }

    void missingCoreDllShowsOnlyTheMessage()
    {
        lay(folder_->filePath(QStringLiteral("dl/")), false);
        MessageCatcher catcher;
        AppStart start(program());
        QCOMPARE(start.run(), StartOutcome::MissedRequisite);
        QCOMPARE(catcher.seen, QStringList{frmMain::caption() + QStringLiteral("|Missed requisite file!")});
        QCOMPARE(catcher.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QVERIFY(!start.options());
        QVERIFY(!start.mainWindow());
        QVERIFY(!QDir(folder_->filePath(QStringLiteral("dl"))).exists());
    }

    void firstStartShowsTheMainWindowWithTheSettings()
    {
        lay(folder_->filePath(QStringLiteral("dl/")));
        AppStart start(program());
        start.wireMainWindow = [](frmMain& main) { main.captureSwitch = [](bool) {}; };
        QCOMPARE(start.run(), StartOutcome::MainShown);
        QVERIFY(start.mainWindow() && start.mainWindow()->isVisible());
        QVERIFY(!start.options()->isVisible());
        QCOMPARE(start.mainWindow()->MonitorFileTypes, QStringLiteral(".ogg;"));
        QVERIFY(!start.mainLoadFailed());

        // A second start from the same folder while the first runs ends at once.
        AppStart second(program());
        QCOMPARE(second.run(), StartOutcome::SecondInstance);
        QVERIFY(second.options());
        QVERIFY(!second.mainWindow());
        start.mainWindow()->endProcess = [] {};
    }

    void dueUpdateShowsTheMainWindowOnlyThroughTheWizard()
    {
        lay(folder_->filePath(QStringLiteral("dl/")));
        AppStart start(program());
        start.wireMainWindow = [](frmMain& main) { main.captureSwitch = [](bool) {}; };
        std::function<void()> remindLater;
        start.updateStart = [&remindLater](frmOptions&, const std::function<void()>& showMain) {
            remindLater = showMain;
            return true; // a newer version is offered: the wizard shows
        };
        QCOMPARE(start.run(), StartOutcome::UpdateStarted);
        QVERIFY(!start.mainWindow());
        QVERIFY(remindLater);
        remindLater();
        QVERIFY(start.mainWindow() && start.mainWindow()->isVisible());
        start.mainWindow()->endProcess = [] {};
    }

    void invalidDownloadFolderEndsTheStart()
    {
        lay(folder_->filePath(QStringLiteral("a/b/")));
        MessageCatcher catcher;
        AppStart start(program());
        start.run();
        QVERIFY(start.mainLoadFailed());
        QCOMPARE(catcher.seen, QStringList{QStringLiteral("Load|'") + folder_->filePath(QStringLiteral("a/b"))
                                           + QStringLiteral("' is Invalid Save Directory!")});
        start.mainWindow()->endProcess = [] {};
    }
};

QTEST_MAIN(AppStartTest)
#include "AppStartTest.moc"
