/*
 * Drives the update flow end to end through UpdateStart and frmUpdate as a Qt Test object. init
 * gives each test a fresh temporary folder with a bin program folder registered in ProgramFolder,
 * a LocalHttpServer named through TIDEWATCH_UPDATE_URL, and a scripted save-dialog backend.
 * cleanup deletes any wizard still open and undoes all of these. Message boxes are clicked by a
 * polling BoxAnswerer. The installer is a shell script that writes a marker, so a test can see
 * whether it ran. The tests cover the options button, the start-up check, choosing a save path,
 * downloading, the digest check before installing, failed downloads, and closing mid-download.
 */
#include "settings/frmOptions.h"
#include "support/LocalHttpServer.h"
#include "update/UpdateCheck.h"
#include "update/UpdateStart.h"
#include "update/frmUpdate.h"
#include "widgets/MsgBoxEx.h"
#include "widgets/PictureButton.h"
#include "widgets/VellCommonDialog.h"
#include "widgets/VellProgressBar.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// One message box as it was seen just before it was clicked.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
};

// Answers every message box that opens with the button at `answers[n]` (the last answer
// repeats) and remembers what each said.
class BoxAnswerer : public QObject {
public:
    // The default list {0} clicks the first button of every box.
    explicit BoxAnswerer(QList<int> answers = {0})
        : m_answers(std::move(answers))
    {
        // Every 5 ms the timer scans top-level widgets for a visible message box not handled yet.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<MsgBoxEx*>(w);
                // m_answered stops a box that is still visible while closing from being clicked
                // twice. QPointer entries turn null once a box is deleted, so they never match a
                // new box.
                if (!box || !box->isVisible() || m_answered.contains(box))
                    continue;
                m_answered.append(box);
                seen.append({box->windowTitle(), box->message(), box->buttonCaptions()});
                // seen.size() - 1 is this box's index, and past the list's end the last answer is
                // reused. With {1, 0}, the first box gets button 1 and every later box gets button
                // 0.
                box->button(m_answers.value(seen.size() - 1, m_answers.last()))->click();
                // Only one box is handled per tick, so boxes are answered in the order they
                // appear.
                return;
            }
        });
        m_timer.start(5);
    }
    QList<SeenBox> seen;

private:
    QTimer m_timer;
    QList<int> m_answers;
    QList<QPointer<MsgBoxEx>> m_answered;
};

// Answers the save picker with a prepared path and records what it was asked.
class ScriptedSave : public FileDialogBackend {
public:
    // Returned as the chosen path; each call to saveFile counts itself and records its title,
    // initial path and filter.
    QString answer;
    QString title, initial, filter;
    int asked = 0;
    // The open and folder pickers answer empty.
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folder(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString& t, const QString& i, const QString& f) override
    {
        ++asked;
        title = t;
        initial = i;
        filter = f;
        return answer;
    }
};

QByteArray updateFile(const QByteArray& version, const QByteArray& installerUrl, const QByteArray& sha256)
{
    // The SHA256 line is written only for a non-empty digest, which lets a test publish an update
    // without a digest.
    return "[Update]\nversion=" + version + "\nDownloadURLTDW=" + installerUrl + "\nDescription=Faster and smaller\n" +
           (sha256.isEmpty() ? QByteArray() : "SHA256=" + sha256 + "\n");
}

} // namespace

class UpdateWizardTest : public QObject {
    Q_OBJECT

private:
    // Held in unique_ptr so init can rebuild them and a test can reset the server early to make it
    // unreachable.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalHttpServer> m_server;
    // Shared with VellCommonDialog through setDefaultBackend, while the test keeps access to
    // change the answer and read what was asked.
    std::shared_ptr<ScriptedSave> m_save;
    QString m_program;
    QString m_installer; // where the wizard saves the installer
    QString m_marker;    // written by the installer script when it runs
    QByteArray m_script;
    // Counts calls of the showMain callback; tests expect either zero calls or exactly one.
    int m_mainShown = 0;

    UpdateStart::ShowMainWindow showMain()
    {
        return [this] { ++m_mainShown; };
    }
    QString installerUrl() const { return m_server->url(QStringLiteral("/files/setup-9.sh")).toString(); }
    void publish(const QByteArray& version, const QByteArray& sha256 = {})
    {
        // The installer address points at the same local server, so both downloads can be
        // scripted.
        m_server->serve("/tdwdata/version.ini", CannedReply::sized(updateFile(version, installerUrl().toUtf8(), sha256)));
    }
    QByteArray scriptSha256() const { return QCryptographicHash::hash(m_script, QCryptographicHash::Sha256).toHex(); }
    template <typename T> T* control(QWidget* window, const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        // qFatal stops the whole run with the control's name, instead of a null dereference later.
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QString label(QWidget* window, const char* name) const { return control<QLabel>(window, name)->text(); }
    // Opens the wizard for a published 9.9.9 with a fast installer and the program's end recorded.
    frmUpdate* openWizard(const QByteArray& sha256, int* ended, QStringList* shownInFolder)
    {
        publish("9.9.9", sha256);
        m_server->serve("/files/setup-9.sh", CannedReply::slow(m_script, 16, 30));
        if (!UpdateStart::CheckForUpdate(showMain()))
            return nullptr;
        frmUpdate* wizard = UpdateStart::openWizard();
        wizard->endProgram = [ended] { ++*ended; };
        wizard->showInFolder = [shownInFolder](const QString& file) { shownInFolder->append(file); };
        return wizard;
    }
    static bool fileAppears(const QString& path, int ms)
    {
        QDeadlineTimer deadline(ms);
        // qWait keeps the event loop running while polling, unlike a plain sleep.
        while (!deadline.hasExpired() && !(QFile::exists(path) && QFileInfo(path).size() > 0))
            QTest::qWait(20);
        return QFile::exists(path);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(QStringLiteral("bin")) + QDir::separator();
        QVERIFY(QDir().mkpath(m_program));
        ProgramFolder::setPath(m_program);
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        qputenv("TIDEWATCH_UPDATE_URL", QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()).toUtf8());
        m_save = std::make_shared<ScriptedSave>();
        // The installer is saved in the temporary root, outside the bin program folder.
        m_installer = m_dir->filePath(QStringLiteral("setup-9.sh"));
        m_save->answer = m_installer;
        VellCommonDialog::setDefaultBackend(m_save);
        m_marker = m_dir->filePath(QStringLiteral("installer-ran.txt"));
        // Built after m_marker is set, because the script embeds that path.
        m_script = "#!/bin/sh\necho ran > '" + QFile::encodeName(m_marker) + "'\n";
        m_mainShown = 0;
    }
    void cleanup()
    {
        if (frmUpdate* wizard = UpdateStart::openWizard()) {
            // The wizard's callbacks capture pointers to locals of a finished test. They are made
            // no-ops before delete so nothing can write through those pointers.
            wizard->showInFolder = [](const QString&) {};
            wizard->endProgram = [] {};
            delete wizard;
        }
        VellCommonDialog::setDefaultBackend(nullptr);
        qunsetenv("TIDEWATCH_UPDATE_URL");
        ProgramFolder::setPath(QString());
        // The server goes before the folder, and the folder last.
        m_server.reset();
        m_dir.reset();
    }

    void optionsButtonAnswers_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<QString>("message");
        QTest::newRow("our own version") << true << QByteArray(TIDEWATCH_VERSION) << QStringLiteral("This is the latest version!");
        // An empty published version leaves "version=" with no value, which the check treats as a
        // failure.
        QTest::newRow("no version in the file") << true << QByteArray() << QStringLiteral("The update check failed: ");
        QTest::newRow("server down") << false << QByteArray(TIDEWATCH_VERSION) << QStringLiteral("The update check failed: ");
    }
    void optionsButtonAnswers()
    {
        QFETCH(bool, serverUp);
        QFETCH(QByteArray, published);
        QFETCH(QString, message);
        publish(published);
        // Destroying the server before the check makes the address refuse connections.
        if (!serverUp)
            m_server.reset();
        BoxAnswerer answerer;
        UpdateStart::checkFromOptions(nullptr, showMain());
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY2(answerer.seen.at(0).text.startsWith(message), qPrintable(answerer.seen.at(0).text));
        QCOMPARE(answerer.seen.at(0).buttons, QStringList{QStringLiteral("OK")});
        if (message.startsWith(QStringLiteral("The update check failed")))
            QVERIFY(answerer.seen.at(0).text.size() > message.size()); // names the failure
        QVERIFY(!UpdateStart::openWizard());
        // After the single OK box, the main window is shown once and no wizard is open.
        QCOMPARE(m_mainShown, 1);
    }

    void optionsButtonOnOtherVersionOpensWizard()
    {
        frmOptions options(m_program);
        UpdateStart::connectOptionsButton(options, showMain());
        publish("2.0.9");
        // An older published version must still open the wizard, because any other text counts as
        // an update.
        QVERIFY(QByteArray(TIDEWATCH_VERSION) != "2.0.9");
        BoxAnswerer answerer;
        emit options.checkForUpdateClicked();
        frmUpdate* wizard = UpdateStart::openWizard();
        QVERIFY(wizard);
        QVERIFY(wizard->isVisible());
        QVERIFY(answerer.seen.isEmpty());
        QCOMPARE(m_mainShown, 0);
        QCOMPARE(label(wizard, "lblTip2"), QStringLiteral("Tidewatch Update Wizard"));
        QCOMPARE(label(wizard, "lblTip1"), QStringLiteral("Find new version. Would you like to download now?"));
        // The label joins text and version with no space between them.
        QCOMPARE(label(wizard, "lblCurrentVersion"), QStringLiteral("Current version:" TIDEWATCH_VERSION));
        QCOMPARE(label(wizard, "lblNewVersion"), QStringLiteral("New version:2.0.9"));
        QCOMPARE(label(wizard, "lblDescription"), QStringLiteral("Faster and smaller"));
        QCOMPARE(wizard->strURL, installerUrl());
        QCOMPARE(wizard->appPath, m_program);
        QVERIFY(!control<VellProgressBar>(wizard, "VellProgressBar1")->isVisible());
        QVERIFY(wizard->windowFlags() & Qt::FramelessWindowHint);

        // A second press while the wizard is open brings it forward instead of a second one.
        emit options.checkForUpdateClicked();
        QCOMPARE(UpdateStart::openWizard(), wizard);

        QPointer<frmUpdate> watch(wizard);
        emit control<PictureButton>(wizard, "btnRemind")->Click();
        QCOMPARE(m_mainShown, 1);
        // QTRY is needed because the wizard is deleted only after the event loop turns.
        QTRY_VERIFY(!watch);
        QVERIFY(!UpdateStart::openWizard());
    }

    void startUp_data()
    {
        QTest::addColumn<int>("runDays");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("wizard");
        QTest::newRow("not due: no request, main window") << 6 << true << false << false;
        QTest::newRow("due, new version: wizard only") << 7 << true << true << true;
        QTest::newRow("due, server down: main window, no message") << 7 << false << false << false;
    }
    void startUp()
    {
        QFETCH(int, runDays);
        QFETCH(bool, serverUp);
        QFETCH(bool, asked);
        QFETCH(bool, wizard);
        QFile ini(m_program + QStringLiteral("setting.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The rows differ only in RunDays, with RunDay set to the same date that Form_Load is
        // given.
        ini.write("[General]\nCheck for update automatically=1\nRunDay=03-05-2026\nRunDays=" + QByteArray::number(runDays) + "\n");
        ini.close();
        frmOptions options(m_program);
        QVERIFY(options.Form_Load(QDate(2026, 3, 5)));
        publish("9.9.9");
        if (!serverUp)
            m_server.reset();
        BoxAnswerer answerer;
        UpdateStart::runAtStartUp(options, showMain());
        // No row shows a message box, not even the one with the server down.
        QVERIFY(answerer.seen.isEmpty());
        if (serverUp)
            QCOMPARE(!m_server->requests().isEmpty(), asked);
        QCOMPARE(UpdateStart::openWizard() != nullptr, wizard);
        QCOMPARE(m_mainShown, wizard ? 0 : 1);
    }

    // The start routine shows the main window itself when nothing is offered.
    void offerUpdateShowsNothingWhenNothingIsOffered()
    {
        QString failure;
        publish(TIDEWATCH_VERSION);
        QVERIFY(!UpdateStart::offerUpdate(showMain(), &failure));
        QVERIFY(failure.isEmpty());
        m_server.reset();
        // With the server gone, offerUpdate still returns false but now fills the failure text.
        // showMain is not called in either case.
        QVERIFY(!UpdateStart::offerUpdate(showMain(), &failure));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(m_mainShown, 0);
        QVERIFY(!UpdateStart::openWizard());
    }

    void cancelledSaveKeepsWizardOffered()
    {
        int ended = 0;
        QStringList shown;
        frmUpdate* wizard = openWizard(scriptSha256(), &ended, &shown);
        QVERIFY(wizard);
        // A blank answer counts as cancelling the save.
        m_save->answer = QStringLiteral("   ");
        emit control<PictureButton>(wizard, "btnDownload")->Click();
        QCOMPARE(m_save->asked, 1);
        QCOMPARE(m_save->title, QStringLiteral("Save Update File to:"));
        // The proposed path is the program folder plus the last segment of the installer address.
        QCOMPARE(m_save->initial, m_program + QStringLiteral("setup-9.sh"));
        QVERIFY(m_save->filter.contains(QStringLiteral("*.exe")));
        QVERIFY(control<PictureButton>(wizard, "btnDownload")->isEnabled());
        QVERIFY(control<PictureButton>(wizard, "btnRemind")->isEnabled());
        QVERIFY(!control<VellProgressBar>(wizard, "VellProgressBar1")->isVisible());
        QTest::qWait(100);
        // No installer request follows a cancelled save.
        QCOMPARE(m_server->requests().size(), 1); // only the update file
    }

    void downloadThenInstall_data()
    {
        QTest::addColumn<bool>("rightDigest");
        QTest::addColumn<bool>("withDigest");
        QTest::addColumn<int>("answer"); // 0 Install, 1 Cancel
        QTest::newRow("digest matches, Install: runs") << true << true << 0;
        QTest::newRow("digest differs, Install: shown, not run") << false << true << 0;
        QTest::newRow("no digest, Install: shown, not run") << false << false << 0;
        QTest::newRow("Cancel: shown, not run") << true << true << 1;
    }
    void downloadThenInstall()
    {
        QFETCH(bool, rightDigest);
        QFETCH(bool, withDigest);
        QFETCH(int, answer);
        int ended = 0;
        QStringList shown;
        // The wrong digest is 64 'a' characters: well formed, but not the script's digest.
        const QByteArray digest = !withDigest ? QByteArray() : rightDigest ? scriptSha256() : QByteArray(64, 'a');
        frmUpdate* wizard = openWizard(digest, &ended, &shown);
        QVERIFY(wizard);
        auto* bar = control<VellProgressBar>(wizard, "VellProgressBar1");
        // The first box, which reports the finished download, gets the row's answer. Any later
        // box, such as the notice that the installer was not started, gets button 0.
        BoxAnswerer answerer({answer, 0});
        emit control<PictureButton>(wizard, "btnDownload")->Click();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->suffix(), QStringLiteral("%"));
        QVERIFY(!control<PictureButton>(wizard, "btnDownload")->isEnabled());
        QVERIFY(!control<PictureButton>(wizard, "btnRemind")->isEnabled());
        // ended reaches 1 in every row, so the program is ended after a download whether or not
        // the installer runs.
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 15000);
        QCOMPARE(bar->text(), QStringLiteral("100%"));

        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("Update"));
        QCOMPARE(answerer.seen.at(0).text, QStringLiteral("Download Completely!"));
        QCOMPARE(answerer.seen.at(0).buttons, (QStringList{QStringLiteral("Install"), QStringLiteral("Cancel")}));
        QFile saved(m_installer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), m_script);

        // The installer runs only for Install with the right digest. Otherwise the saved file is
        // shown in its folder, and after Install a second box says it was not started.
        const bool runs = answer == 0 && rightDigest;
        if (runs) {
            QCOMPARE(answerer.seen.size(), 1);
            QVERIFY(shown.isEmpty());
            QVERIFY(fileAppears(m_marker, 10000));
        } else {
            QCOMPARE(shown, QStringList{m_installer});
            if (answer == 0) {
                QCOMPARE(answerer.seen.size(), 2);
                QVERIFY2(answerer.seen.at(1).text.contains(QStringLiteral("was not started")), qPrintable(answerer.seen.at(1).text));
            }
            // The pause gives any wrongly started script time to write the marker.
            QTest::qWait(300);
            QVERIFY(!QFile::exists(m_marker));
        }
    }

    void failedDownloadSaysSoAndGivesButtonsBack()
    {
        int ended = 0;
        QStringList shown;
        frmUpdate* wizard = openWizard(scriptSha256(), &ended, &shown);
        QVERIFY(wizard);
        // The installer address is switched to a 404 after the wizard is open, so only the
        // download fails.
        m_server->serve("/files/setup-9.sh", CannedReply::error(404, "Not Found"));
        emit control<PictureButton>(wizard, "btnDownload")->Click();
        // The error text lands in lblTip1, the buttons come back, and the program is not ended.
        QTRY_VERIFY(label(wizard, "lblTip1").contains(QStringLiteral("404")));
        QVERIFY(control<PictureButton>(wizard, "btnDownload")->isEnabled());
        QVERIFY(control<PictureButton>(wizard, "btnRemind")->isEnabled());
        QCOMPARE(ended, 0);
    }

    void closingDuringDownloadAbandonsIt()
    {
        int ended = 0;
        QStringList shown;
        frmUpdate* wizard = openWizard(scriptSha256(), &ended, &shown);
        QVERIFY(wizard);
        // Four bytes every 200 ms keeps the download running well past the 300 ms wait below.
        m_server->serve("/files/setup-9.sh", CannedReply::slow(m_script, 4, 200));
        emit control<PictureButton>(wizard, "btnDownload")->Click();
        QTest::qWait(300);
        QPointer<frmUpdate> watch(wizard);
        wizard->close();
        QCOMPARE(m_mainShown, 1);
        QTRY_VERIFY(!watch);
        QTest::qWait(500);
        QCOMPARE(ended, 0);
        // QFileInfo reports 0 both for an empty file and for one that does not exist, so either
        // outcome passes.
        QCOMPARE(QFileInfo(m_installer).size(), 0);
    }
};

QTEST_MAIN(UpdateWizardTest)
#include "UpdateWizardTest.moc"
