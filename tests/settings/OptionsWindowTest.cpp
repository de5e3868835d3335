/*
 * Drives the options window through its controls and public click handlers, then checks both what
 * it shows and what reaches setting.ini. init() gives each test a fresh temporary folder. It holds
 * a program folder with a copy of the shipped setting.ini and a home folder exported as HOME.
 * cleanup() destroys the window before that folder. Helpers find controls by object name, read
 * single entries back from disk through cInifile, and type like a user would. MessageCatcher and
 * FolderChooser answer modal boxes on a timer, because those boxes block inside the handler that
 * opens them.
 */
#include "settings/frmOptions.h"

#include "support/Aria2Engine.h"
#include "support/FileSizeLimit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// A copy of one message box's title, text and icon, taken before the box closes so the test can
// check it after the blocking call returns.
struct SeenMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the next message box that opens and remembers what it said.
class MessageCatcher : public QObject {
public:
    // Every 5 ms the timer scans the top-level widgets for a visible QMessageBox. The first one
    // found is recorded, the timer stops so only one box is caught, and done(Ok) ends the box's
    // modal loop so the code that opened it can go on. The catcher must exist before the call that
    // opens the box, because its timer only fires from inside that box's event loop.
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                seen = SeenMessage{box->windowTitle(), box->text(), box->icon()};
                m_timer.stop();
                box->done(QMessageBox::Ok);
                return;
            }
        });
        m_timer.start(5);
    }
    // Stays empty when no box appeared, which the tests check with has_value().
    std::optional<SeenMessage> seen;

private:
    QTimer m_timer;
};

// Picks `folder` in the next folder browser, or cancels it when empty.
class FolderChooser : public QObject {
public:
    // Polls for the active modal QFileDialog. An empty folder rejects it, which is a user pressing
    // Cancel. Otherwise the dialog is pointed at the folder and that folder is selected before
    // accepting. The timer stops at the first dialog, so one chooser answers one browse.
    explicit FolderChooser(const QString& folder)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, folder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            if (folder.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(folder);
            dialog->selectFile(folder);
            static_cast<QDialog*>(dialog)->accept();
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// Gives an empty array when the file cannot be opened, so a removed file compares equal to
// QByteArray().
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class OptionsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<frmOptions> m_window;
    // Both folder strings end with a separator, so file names are appended directly, as in
    // iniPath().
    QString m_program;
    QString m_home;

    QString iniPath() const { return m_program + QStringLiteral("setting.ini"); }
    // Aborts the whole run with qFatal when no child has the name. QVERIFY cannot be used here,
    // since it returns from a function that must return a pointer.
    template <typename T> T* control(const char* name) const
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Opens a new cInifile on each call, so the value comes from disk and not from the window's
    // memory. The "<missing>" default tells an absent key apart from an empty value.
    QString stored(const QString& section, const QString& key) const
    {
        cInifile ini;
        ini.setPath(iniPath());
        ini.setSection(section);
        ini.setKey(key);
        ini.setDefault(QStringLiteral("<missing>"));
        return ini.Value();
    }
    // Replaces the whole copied shipped file, so any key not given here is absent and the window
    // uses its own fallback for it.
    void writeIni(const QByteArray& bytes)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Builds a new window over the same program folder, which destroys the old one, and loads it
    // with a fixed date so the run-day counter gives known results.
    void loadWindow()
    {
        m_window = std::make_unique<frmOptions>(m_program);
        QVERIFY(m_window->Form_Load(QDate(2026, 3, 5)));
    }
    bool applyEnabled() const { return control<QPushButton>("cmdApply")->isEnabled(); }
    // Keyboard tests need an active window; otherwise key clicks do not reach the focused widget.
    void showActive()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    // Ctrl+A selects the current text so the typed keys replace it. For an empty target, one
    // Backspace deletes the selection. The keys pass through the widget's normal input handling,
    // so validators and edit signals run as they would for a user.
    void retype(QWidget* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, text);
    }

private slots:
    // HOME is pointed at the temporary home, so "<HomeDrive>" and the default Downloads folder
    // resolve inside the test folder. The copied ini is set to owner read/write so that the
    // window's later writes are not blocked by the copy's mode.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(QStringLiteral("bin")) + QDir::separator();
        m_home = m_dir->filePath(QStringLiteral("home")) + QDir::separator();
        QVERIFY(QDir().mkpath(m_program));
        qputenv("HOME", m_home.toUtf8());
        QVERIFY(QFile::copy(QStringLiteral(TW_SOURCE_DIR "src/settings/setting.ini"), iniPath()));
        QFile(iniPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    void cleanup()
    {
        // The window goes first, so nothing that writes into the folder outlives it.
        m_window.reset();
        m_dir.reset();
    }

    // Checks that the "<app>" placeholder with backslashes loads as the program folder with '/'
    // separators. It also checks that AllowedProcess reports 6 for 7 stored jobs, and that loading
    // leaves Apply off.
    void loadShowsFileAndLeavesApplyOff()
    {
        writeIni("[General]\nClose to system tray=1\n[Monitor]\nFileSize=30\n"
                 "[Download]\nDefault location=<app>\\clips\\\nMax simultaneous jobs=7\n");
        loadWindow();
        QVERIFY(control<QCheckBox>("chkClosetoTray")->isChecked());
        QCOMPARE(control<QLineEdit>("txtFileSize")->text(), QStringLiteral("30"));
        QCOMPARE(control<QLineEdit>("txtDownloadPath")->text(), m_program + QStringLiteral("clips/"));
        QCOMPARE(control<QComboBox>("cboJobs")->currentText(), QStringLiteral("7"));
        QCOMPARE(m_window->AllowedProcess(), 6);
        QVERIFY(!applyEnabled());
        // No page may widen the window: its buttons stay where users and scripts find them.
        QCOMPARE(m_window->size(), QSize(428, 430));
    }

    // Cleared, 0, 201 and a letter are all put back to 8. The values 1 and 200 are kept, which
    // marks both edges of the accepted range.
    void minSecondsPutBackOutsideRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cleared") << QString() << QStringLiteral("8");
        QTest::newRow("201") << QStringLiteral("201") << QStringLiteral("8");
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("8");
        QTest::newRow("letter") << QStringLiteral("x") << QStringLiteral("8");
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("1");
        QTest::newRow("200") << QStringLiteral("200") << QStringLiteral("200");
        QTest::newRow("45") << QStringLiteral("45") << QStringLiteral("45");
    }
    // The Monitor page is made current so the box is visible and can take focus.
    // settings().MinSeconds follows the box at once, with no Apply.
    void minSecondsPutBackOutsideRange()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        loadWindow();
        showActive();
        control<QTabWidget>("tbsOptions")->setCurrentIndex(1);
        auto* box = control<QLineEdit>("txtFileSize");
        retype(box, typed);
        QCOMPARE(box->text(), shown);
        QCOMPARE(m_window->settings().MinSeconds, shown.toInt());
        QVERIFY(applyEnabled());
    }

    // isEnabledTo(page) looks at the box and its parents only up to the page, so the window not
    // being shown does not mask the box's own state.
    void adFilterSwitchesSecondsBox()
    {
        loadWindow();
        auto* filter = control<QCheckBox>("Check_adfilter");
        auto* seconds = control<QLineEdit>("txtFileSize");
        auto* page = control<QWidget>("picOptions1");
        control<QTabWidget>("tbsOptions")->setCurrentIndex(1);
        filter->click();
        QVERIFY(!seconds->isEnabledTo(page));
        QVERIFY(applyEnabled());
        filter->click();
        QVERIFY(seconds->isEnabledTo(page));
    }

    // Typed rows go through retype. Pasted rows use setText, which checks that expansion also
    // happens on a programmatic change. The expected "{app}x" shows that the '/' after "<app>"
    // merges with the folder's trailing separator.
    void downloadPathExpandsPlaceholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("shown"); // "{app}" and "{home}" stand for the folders
        QTest::newRow("app typed") << QStringLiteral("<app>/x") << true << QStringLiteral("{app}x");
        QTest::newRow("home typed") << QStringLiteral("<HomeDrive>/v") << true << QStringLiteral("{home}v");
        QTest::newRow("app backslash pasted") << QStringLiteral("<app>\\a\\b\\") << false
                                              << QStringLiteral("{app}a/b/");
        QTest::newRow("home backslash pasted") << QStringLiteral("<HomeDrive>\\Downloads\\") << false
                                               << QStringLiteral("{home}Downloads/");
        QTest::newRow("plain") << QStringLiteral("/data/v/") << true << QStringLiteral("/data/v/");
    }
    void downloadPathExpandsPlaceholders()
    {
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(QString, shown);
        loadWindow();
        showActive();
        control<QTabWidget>("tbsOptions")->setCurrentIndex(2);
        auto* box = control<QLineEdit>("txtDownloadPath");
        if (typed)
            retype(box, text);
        else
            box->setText(text);
        shown.replace(QStringLiteral("{app}"), m_program).replace(QStringLiteral("{home}"), m_home);
        QCOMPARE(box->text(), shown);
        QVERIFY(applyEnabled());
    }

    // Cancel hides the window and turns Apply off, but it keeps the edits in memory, while the
    // file keeps its stored "3" and no settingsApplied is sent. After reopening, OK writes all
    // three edits. Combo index 4 shows "5" and index 11 writes "12", so both lists count up from
    // 1. AllowedProcess then reports 4.
    void cancelKeepsEditsAndNextOkWritesThem()
    {
        loadWindow();
        QSignalSpy applied(m_window.get(), &frmOptions::settingsApplied);
        showActive();
        control<QTabWidget>("tbsOptions")->setCurrentIndex(2);
        control<QComboBox>("cboJobs")->setCurrentIndex(4);
        control<QComboBox>("cboConnections")->setCurrentIndex(11);
        control<QCheckBox>("chkDeleteOriginalFile")->click();
        QVERIFY(applyEnabled());

        QTest::mouseClick(control<QPushButton>("cmdCancel"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!applyEnabled());
        QCOMPARE(m_window->settings().MaxJobs, 5);
        QVERIFY(m_window->settings().DeleteOriginal);
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::MaxJobs), QStringLiteral("3"));
        QCOMPARE(applied.count(), 0);

        showActive();
        QCOMPARE(control<QComboBox>("cboJobs")->currentText(), QStringLiteral("5"));
        QTest::mouseClick(control<QPushButton>("cmdOK"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(applied.count(), 1);
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::MaxJobs), QStringLiteral("5"));
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::ConnectionsPerDownload), QStringLiteral("12"));
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::DeleteOriginal), QStringLiteral("1"));
        QCOMPARE(m_window->AllowedProcess(), 4);
    }

    // Escape behaves like Cancel: the ticked tray box survives in memory, while the file still
    // holds "0".
    void escapeActsAsCancel()
    {
        loadWindow();
        showActive();
        control<QCheckBox>("chkMinimizetoTray")->click();
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!applyEnabled());
        QVERIFY(m_window->settings().MinimiseToTray);
        QCOMPARE(stored(SettingKeys::General, SettingKeys::MinimiseToTray), QStringLiteral("0"));
    }

    // OK with no edits must write the full settings. Reading them back equals the defaults, with
    // the expanded Downloads folder and the stored run-day pair. The stored day is the load day,
    // so RunDays stays 4. An unknown key in [General] survives the write.
    void okWithoutEditsWritesEveryEntry()
    {
        writeIni("[General]\nRunDay=03-05-2026\nRunDays=4\nmine=kept\n");
        loadWindow();
        QSignalSpy applied(m_window.get(), &frmOptions::settingsApplied);
        m_window->cmdOK_Click();
        QCOMPARE(applied.count(), 1);
        cInifile ini;
        ini.setPath(iniPath());
        AppSettings expected = AppSettings::defaults();
        expected.DefaultLocation = m_home + QStringLiteral("Downloads/");
        expected.RunDay = QStringLiteral("03-05-2026");
        expected.RunDays = 4;
        QCOMPARE(SettingsStore::read(ini, m_program, m_home), expected);
        QCOMPARE(stored(SettingKeys::General, QStringLiteral("mine")), QStringLiteral("kept"));
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::DefaultLocation), m_home + QStringLiteral("Downloads/"));
    }

    void applyFailureShowsErrorAndKeepsFile_data()
    {
        QTest::addColumn<bool>("vanished");
        QTest::newRow("full disk") << false;
        QTest::newRow("vanished folder") << true;
    }
    // One case removes the program folder. The other caps file writes with FileSizeLimit while it
    // is in scope. Either way, Apply must show a critical "Error" box that names the ini path,
    // send no settingsApplied and leave Apply on. The file must stay byte for byte as before, or
    // stay absent. The folder must end with exactly the one file, so no partial file is left
    // behind.
    void applyFailureShowsErrorAndKeepsFile()
    {
        QFETCH(bool, vanished);
        loadWindow();
        QSignalSpy applied(m_window.get(), &frmOptions::settingsApplied);
        control<QCheckBox>("chkEnableEngine")->click();
        const QByteArray before = fileBytes(iniPath());
        MessageCatcher catcher;
        if (vanished) {
            QVERIFY(QDir(m_program).removeRecursively());
            m_window->cmdApply_Click();
        } else {
            FileSizeLimit limit(64);
            QVERIFY(limit.active());
            m_window->cmdApply_Click();
        }
        QVERIFY(catcher.seen.has_value());
        QCOMPARE(catcher.seen->title, QStringLiteral("Error"));
        QCOMPARE(catcher.seen->icon, QMessageBox::Critical);
        QVERIFY2(catcher.seen->text.contains(iniPath()), qPrintable(catcher.seen->text));
        QCOMPARE(applied.count(), 0);
        QVERIFY(applyEnabled());
        QCOMPARE(fileBytes(iniPath()), vanished ? QByteArray() : before);
        QCOMPARE(QDir(m_program).entryList(QDir::Files).size(), vanished ? 0 : 1);
    }

    // Without the file, Form_Load shows the critical box and returns false. The controls keep the
    // values set at construction, and Apply is on because nothing has been saved. The file-type
    // text holds a line break inside ".mpg".
    void missingFileKeepsCreatedValues()
    {
        QVERIFY(QFile::remove(iniPath()));
        m_window = std::make_unique<frmOptions>(m_program);
        MessageCatcher catcher;
        QVERIFY(!m_window->Form_Load(QDate(2026, 3, 5)));
        QVERIFY(catcher.seen.has_value());
        QCOMPARE(catcher.seen->text, QStringLiteral("missed Setting file!"));
        QCOMPARE(catcher.seen->icon, QMessageBox::Critical);
        QVERIFY(!m_window->isVisible());
        QVERIFY(applyEnabled());
        QCOMPARE(control<QPlainTextEdit>("txtFileTypes")->toPlainText(),
                 QStringLiteral(".flv;.f4v;.iflv;.wmv;.asf;.3gp;.3g2;.mp4;.m4v;.rm;.rmvb;.mov;.avi;.\n"
                                "mpg;.mpeg;.mp3;.wma;.mp3;.wav;\n"));
        QCOMPARE(control<QComboBox>("cboUpdate")->currentIndex(), 3);
        QCOMPARE(m_window->settings().MaxJobs, 3);
        QCOMPARE(m_window->settings().DefaultLocation, m_home + QStringLiteral("Downloads/"));
        QCOMPARE(m_window->RunDays(), 0);

        // Apply creates the file; the broken list reaches it as one entry.
        m_window->cmdApply_Click();
        // The line break is dropped on write, so ".\nmpg" is stored as ".mpg".
        QCOMPARE(stored(SettingKeys::Monitor, SettingKeys::MonitorFileTypes),
                 QStringLiteral(".flv;.f4v;.iflv;.wmv;.asf;.3gp;.3g2;.mp4;.m4v;.rm;.rmvb;.mov;.avi;."
                                "mpg;.mpeg;.mp3;.wma;.mp3;.wav;"));
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::MaxJobs), QStringLiteral("3"));
    }

    void resetRestoresOnlyItsPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("General") << 0;
        QTest::newRow("Monitor") << 1;
        QTest::newRow("Download") << 2;
    }
    // Every control on every page is changed first. Apply is then switched off by hand, so the
    // reset click itself must turn it back on. Only the current page's fields return to defaults;
    // the Download page's location resolves to the home Downloads folder. Sites stays "*" from
    // chkAllSites unless the Monitor page is reset, which empties it. Reset never touches the
    // file.
    void resetRestoresOnlyItsPage()
    {
        QFETCH(int, page);
        loadWindow();
        control<QCheckBox>("chkEnableEngine")->setChecked(false);
        control<QCheckBox>("chkStartStartUp")->setChecked(true);
        control<QCheckBox>("chkMinimizetoTray")->setChecked(true);
        control<QCheckBox>("chkClosetoTray")->setChecked(true);
        control<QComboBox>("cboUpdate")->setCurrentIndex(0);
        control<QPlainTextEdit>("txtFileTypes")->setPlainText(QStringLiteral(".flv;"));
        control<QCheckBox>("Check_adfilter")->setChecked(false);
        control<QLineEdit>("txtFileSize")->setText(QStringLiteral("99"));
        control<QLineEdit>("txtDownloadPath")->setText(QStringLiteral("/data/v/"));
        control<QComboBox>("cboFileExistedAction")->setCurrentIndex(1);
        control<QCheckBox>("chkDeleteOriginalFile")->setChecked(true);
        control<QComboBox>("cboJobs")->setCurrentIndex(9);
        control<QCheckBox>("chkAllSites")->setChecked(true);
        const AppSettings changed = m_window->settings();
        const QByteArray before = fileBytes(iniPath());
        control<QPushButton>("cmdApply")->setEnabled(false);

        control<QTabWidget>("tbsOptions")->setCurrentIndex(page);
        control<QPushButton>(qPrintable(QStringLiteral("cmdReset%1").arg(page)))->click();

        AppSettings expected = changed;
        const AppSettings d = AppSettings::defaults();
        if (page == 0) {
            expected.EnableVideoMonitor = d.EnableVideoMonitor;
            expected.StartOnStartup = d.StartOnStartup;
            expected.MinimiseToTray = d.MinimiseToTray;
            expected.CloseToTray = d.CloseToTray;
            expected.UpdateInterval = d.UpdateInterval;
        } else if (page == 1) {
            expected.MonitorFileTypes = d.MonitorFileTypes;
            expected.AdFilter = d.AdFilter;
            expected.MinSeconds = d.MinSeconds;
        } else {
            expected.DefaultLocation = m_home + QStringLiteral("Downloads/");
            expected.FileExistsAction = d.FileExistsAction;
            expected.DeleteOriginal = d.DeleteOriginal;
            expected.MaxJobs = d.MaxJobs;
        }
        QCOMPARE(m_window->settings(), expected);
        QCOMPARE(m_window->Sites(), page == 1 ? QString() : QStringLiteral("*"));
        QVERIFY(applyEnabled());
        QCOMPARE(fileBytes(iniPath()), before);
    }

    // Ctrl+Tab moves forward one page and wraps from the last page to the first, even from a
    // plain-text box that accepts Tab. That box's text staying at the default shows that no tab
    // character was inserted into it.
    void ctrlTabCyclesTabsFromAnywhere()
    {
        loadWindow();
        showActive();
        auto* tabs = control<QTabWidget>("tbsOptions");
        const std::pair<const char*, int> steps[] = {
            {"cmdOK", 1}, {"txtFileTypes", 2}, {"txtDownloadPath", 3}, {"txtRemoteAddress", 0}, {"chkEnableEngine", 1},
        };
        for (const auto& [focus, next] : steps) {
            auto* widget = control<QWidget>(focus);
            widget->setFocus();
            QVERIFY2(widget->hasFocus(), focus);
            QTest::keyClick(widget, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(tabs->currentIndex(), next);
            QVERIFY(tabs->widget(next)->isVisible());
        }
        QCOMPARE(control<QPlainTextEdit>("txtFileTypes")->toPlainText(), AppSettings::defaultMonitorFileTypes());
    }

    // Each chooser lives in its own block, so it is destroyed before the next browse. A cancelled
    // browse keeps the default folder, and a chosen folder is shown with a '/' appended.
    void browseSetsFolderText()
    {
        loadWindow();
        const QString chosen = m_dir->filePath(QStringLiteral("videos"));
        QVERIFY(QDir().mkpath(chosen));
        auto* path = control<QLineEdit>("txtDownloadPath");
        {
            FolderChooser chooser{QString()};
            m_window->btnBrowserForFolder_Click();
        }
        QCOMPARE(path->text(), m_home + QStringLiteral("Downloads/"));
        {
            FolderChooser chooser(chosen);
            m_window->btnBrowserForFolder_Click();
        }
        QCOMPARE(path->text(), chosen + QStringLiteral("/"));
    }

    // The stored day is the day before the load day, so loading moves RunDay forward, raises
    // RunDays from 6 to 7 and writes it at once. A second load on the same day keeps 7. With
    // automatic checks on, NeedCheckUpdate is true, and update choice index 2 turns it off.
    void dayCounterRunsOnLoad()
    {
        writeIni("[General]\nCheck for update automatically=1\nRunDay=03-04-2026\nRunDays=6\n");
        loadWindow();
        QCOMPARE(m_window->RunDay(), QStringLiteral("03-05-2026"));
        QCOMPARE(m_window->RunDays(), 7);
        QVERIFY(m_window->NeedCheckUpdate());
        QCOMPARE(stored(SettingKeys::General, SettingKeys::RunDays), QStringLiteral("7"));
        loadWindow();
        QCOMPARE(m_window->RunDays(), 7);
        control<QComboBox>("cboUpdate")->setCurrentIndex(2);
        QVERIFY(!m_window->NeedCheckUpdate());
    }

    // After an edit turns Apply on, SetEnableVideoMonitor(false) unticks the engine box and also
    // turns Apply off.
    void traySwitchAndUpdateButton()
    {
        loadWindow();
        control<QLineEdit>("txtFileSize")->setText(QStringLiteral("20"));
        QVERIFY(applyEnabled());
        m_window->SetEnableVideoMonitor(false);
        QVERIFY(!control<QCheckBox>("chkEnableEngine")->isChecked());
        QVERIFY(!m_window->settings().EnableVideoMonitor);
        QVERIFY(!applyEnabled());

        QSignalSpy check(m_window.get(), &frmOptions::checkForUpdateClicked);
        control<QPushButton>("cmdCheckNow")->click();
        QCOMPARE(check.count(), 1);
    }

    // The columns are: the stored Sites line, the expected all-sites tick and words after load,
    // the text to type, whether to tick all sites, and the value written on Apply. " tide ,,
    // marsh, " is written as "tide, marsh": the words are trimmed, empty pieces are dropped, and
    // the rest are joined with ", ".
    void siteWordsShownEditedAndWrittenOnApply_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pickAll");
        QTest::addColumn<QString>("written");
        QTest::newRow("none stored, words typed") << QByteArray() << false << QString() << " tide ,, marsh, " << false
                                                  << "tide, marsh";
        QTest::newRow("all sites stored, words typed after unticking")
            << QByteArray("Sites=*\n") << true << QString() << "tide" << false << "tide";
        QTest::newRow("words stored, all sites picked")
            << QByteArray("Sites=tide, marsh\n") << false << "tide, marsh" << "" << true << "*";
        QTest::newRow("words stored, cleared: the build's list again")
            << QByteArray("Sites=tide\n") << false << "tide" << "" << false << "";
    }
    void siteWordsShownEditedAndWrittenOnApply()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, all);
        QFETCH(QString, words);
        QFETCH(QString, typed);
        QFETCH(bool, pickAll);
        QFETCH(QString, written);
        writeIni("[Monitor]\n" + stored);
        loadWindow();
        auto* allSites = control<QCheckBox>("chkAllSites");
        auto* siteWords = control<QLineEdit>("txtSites");
        QCOMPARE(allSites->isChecked(), all);
        QCOMPARE(siteWords->text(), words);
        QCOMPARE(siteWords->isEnabled(), !all);
        QVERIFY(!applyEnabled());

        showActive();
        control<QTabWidget>("tbsOptions")->setCurrentIndex(1);
        if (allSites->isChecked() != pickAll)
            QTest::mouseClick(allSites, Qt::LeftButton, {}, QPoint(4, allSites->height() / 2));
        QCOMPARE(siteWords->isEnabled(), !pickAll);
        if (!pickAll)
            retype(siteWords, typed);
        QVERIFY(applyEnabled());
        QSignalSpy applied(m_window.get(), &frmOptions::settingsApplied);
        control<QPushButton>("cmdApply")->click();
        QCOMPARE(applied.count(), 1);
        QCOMPARE(m_window->Sites(), written);
        cInifile ini;
        ini.setPath(iniPath());
        QCOMPARE(SettingsStore::readSites(ini), written);
    }

    // The address and the default flag go to [Remote], but the token must not appear in
    // setting.ini. It goes to a separate "remote-token" file readable and writable by the owner
    // only. The user bits are masked out before comparing, since Qt reports them alongside the
    // owner bits for the current user. No "*.new" file may remain. The next load reads the token
    // back behind a password echo, and applying an empty token deletes the file.
    void remoteTokenIsKeptApartFromSettingIni()
    {
        const QString token = QStringLiteral("s3cret-token-9");
        loadWindow();
        showActive();
        retype(control<QLineEdit>("txtRemoteAddress"), QStringLiteral("http://nas.local:6800/jsonrpc"));
        retype(control<QLineEdit>("txtRemoteToken"), token);
        control<QCheckBox>("chkRemoteByDefault")->click();
        QVERIFY(applyEnabled());
        m_window->cmdApply_Click();
        QVERIFY(!applyEnabled());

        QCOMPARE(stored(SettingKeys::Remote, SettingKeys::RemoteAddress), QStringLiteral("http://nas.local:6800/jsonrpc"));
        QCOMPARE(stored(SettingKeys::Remote, SettingKeys::RemoteByDefault), QStringLiteral("1"));
        QVERIFY(!fileBytes(iniPath()).contains(token.toUtf8()));
        const QString tokenFile = m_program + QStringLiteral("remote-token");
        QCOMPARE(fileBytes(tokenFile).trimmed(), token.toUtf8());
        QCOMPARE(QFile::permissions(tokenFile) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QDir(m_program).entryList({QStringLiteral("*.new")}, QDir::Files), QStringList());

        // Read back by the next start; an emptied token leaves no file behind.
        loadWindow();
        QCOMPARE(m_window->remoteToken(), token);
        QCOMPARE(control<QLineEdit>("txtRemoteToken")->echoMode(), QLineEdit::Password);
        control<QLineEdit>("txtRemoteToken")->clear();
        m_window->cmdApply_Click();
        QVERIFY(!QFile::exists(tokenFile));
    }

    void remoteAddressOfAnotherSchemeIsRefusedOnApply()
    {
        loadWindow();
        QSignalSpy applied(m_window.get(), &frmOptions::settingsApplied);
        const QByteArray before = fileBytes(iniPath());
        control<QLineEdit>("txtRemoteAddress")->setText(QStringLiteral("ftp://nas.local/jsonrpc"));
        MessageCatcher catcher;
        m_window->cmdApply_Click();
        QVERIFY(catcher.seen.has_value());
        QVERIFY2(catcher.seen->text.contains(QStringLiteral("ws://")), qPrintable(catcher.seen->text));
        QCOMPARE(applied.count(), 0);
        QCOMPARE(fileBytes(iniPath()), before);
    }

    void testConnectionSaysTheVersionOrWhyNot_data()
    {
        QTest::addColumn<QString>("address"); // "engine": the test's aria2c
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("says");
        QTest::newRow("the engine with its token: is its version shown?")
            << "engine" << "opt-secret" << "Connected: aria2 1.";
        QTest::newRow("a wrong token: is the engine's refusal shown?") << "engine" << "wrong" << "Unauthorized";
        QTest::newRow("nothing listening: does it say so?") << "http://127.0.0.1:1/jsonrpc" << "" << "No answer";
        QTest::newRow("another scheme: is it refused before any call?") << "ftp://127.0.0.1/jsonrpc" << "" << "ws://";
    }
    // The "engine" row starts a local aria2c with its own secret and swaps in its RPC URL. The
    // test result arrives later, so the label is polled for up to 20 s.
    void testConnectionSaysTheVersionOrWhyNot()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(QString, says);
        Aria2Engine engine("opt-secret");
        if (address == QStringLiteral("engine")) {
            QVERIFY2(engine.start(), engine.output().constData());
            address = engine.rpcUrl().toString();
        }
        loadWindow();
        control<QLineEdit>("txtRemoteAddress")->setText(address);
        control<QLineEdit>("txtRemoteToken")->setText(token);
        auto* result = control<QLabel>("lblRemoteTest");
        control<QPushButton>("cmdTestConnection")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(result->text().contains(says), qPrintable(result->text()), 20000);
    }

    // DownloadImmediately is on after load. The setter writes "0" to the file at once, with no
    // Apply.
    void downloadImmediatelyThroughTheWindow()
    {
        loadWindow();
        QVERIFY(m_window->DownloadImmediately());
        QVERIFY(m_window->SetDownloadImmediately(false));
        QVERIFY(!m_window->DownloadImmediately());
        QCOMPARE(stored(SettingKeys::Download, SettingKeys::DownloadImmediately), QStringLiteral("0"));
    }
};

QTEST_MAIN(OptionsWindowTest)
#include "OptionsWindowTest.moc"
