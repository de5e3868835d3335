#include "app/AppStart.h"
#include "app/MonitorLink.h"
#include "app/frmMain.h"
#include "platform/ProgramFolder.h"
#include "settings/AppSettings.h"
#include "settings/frmOptions.h"
#include "support/ProgramSandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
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
    std::unique_ptr<ProgramSandbox> folder_;

    QString program() const { return folder_->program(); }

    void lay(const QString& location, bool coreDll = true)
    {
        const QByteArray settings = QStringLiteral("[General]\nCheck for update automatically=1\nRunDay=01-01-2000\n"
                                                   "RunDays=6\n[Monitor]\nMonitor file types=.ogg;\n[Download]\n"
                                                   "Default location=%1\n")
                                        .arg(location)
                                        .toUtf8();
        QVERIFY(folder_->lay(settings, coreDll ? QStringLiteral(TW_PROGRAM_DIR "Core.dll") : QString()));
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramSandbox>();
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
        start.wireMainWindow = [](frmMain& main) { QObject::disconnect(&main, &frmMain::captureSwitched, nullptr, nullptr); };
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
        start.wireMainWindow = [](frmMain& main) { QObject::disconnect(&main, &frmMain::captureSwitched, nullptr, nullptr); };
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

    void theSitesSettingReplacesTheBuildsSiteListForBothPaths()
    {
        lay(folder_->filePath(QStringLiteral("dl/")));
        QFile ini(program() + QStringLiteral("setting.ini"));
        QVERIFY(ini.open(QIODevice::ReadWrite));
        const QByteArray text = ini.readAll().replace("[Monitor]\n", "[Monitor]\nSites=tidepool, marsh\n");
        ini.resize(0);
        ini.seek(0);
        ini.write(text);
        ini.close();
        AppStart start(program());
        start.wireMainWindow = [](frmMain& main) { QObject::disconnect(&main, &frmMain::captureSwitched, nullptr, nullptr); };
        QCOMPARE(start.run(), StartOutcome::MainShown);
        const DetectionRules& rules = start.monitor()->rules();
        const std::string address = "http://media.tidepool.example/a.flv";
        const std::string edition = "http://quillfen.example/a.flv";
        QVERIFY(rules.PassesSiteTest(address));
        QVERIFY(!rules.PassesSiteTest(edition));

        // Changed in the options window, in effect on Apply: "All sites" monitors every
        // site; with no words the build's list holds again.
        frmOptions& options = *start.options();
        options.findChild<QCheckBox*>(QStringLiteral("chkAllSites"))->setChecked(true);
        options.cmdApply_Click();
        QVERIFY(rules.PassesSiteTest("http://127.0.0.1/a.flv"));
        options.findChild<QCheckBox*>(QStringLiteral("chkAllSites"))->setChecked(false);
        options.findChild<QLineEdit*>(QStringLiteral("txtSites"))->clear();
        options.cmdApply_Click();
        QVERIFY(rules.PassesSiteTest(edition));
        QVERIFY(!rules.PassesSiteTest(address));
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
