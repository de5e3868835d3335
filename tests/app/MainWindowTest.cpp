#include "app/JobListHeader.h"
#include "app/MonitorLink.h"
#include "download/RemoteJob.h"
#include "monitor/MessageChannel.h"
#include "monitor/MessageFrame.h"
#include "monitor/PacketText.h"
#include "monitor/frmMessage.h"
#include "app/TaskBarIcon.h"
#include "app/frmMain.h"
#include "platform/ProgramFolder.h"
#include "settings/frmOptions.h"
#include "widgets/PictureButton.h"
#include "jobs/FakeRunner.h"
#include "jobs/JobQueue.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QHash>
#include <QPointer>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The real shared message-window folder of this user, made someone else's for one test (as
// another user could have made it first) and put back afterwards.
class ForeignSharedFolder {
public:
    ForeignSharedFolder()
        : path_(MessageChannel::Places::OfThisUser().shared)
    {
        struct stat st {};
        existed_ = lstat(path_.c_str(), &st) == 0;
        if (existed_)
            mode_ = st.st_mode & 07777;
        else
            mkdir(path_.c_str(), 0700);
        const passwd* nobody = getpwnam("nobody");
        ok_ = nobody && chown(path_.c_str(), nobody->pw_uid, gid_t(-1)) == 0;
    }
    ~ForeignSharedFolder()
    {
        if (!existed_) {
            rmdir(path_.c_str());
            return;
        }
        [[maybe_unused]] const int owned = chown(path_.c_str(), geteuid(), gid_t(-1));
        chmod(path_.c_str(), mode_);
    }
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool existed_ = false;
    bool ok_ = false;
    mode_t mode_ = 0700;
};

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<frmOptions> options_;
    std::unique_ptr<JobQueue> queue_;
    std::unique_ptr<frmMain> main_;
    // Rows the queue made a (fake) runner for, and the last runner of each row.
    QStringList handedOff_;
    QHash<QString, QPointer<FakeRunner>> runners_;
    QStringList messages_;
    QStringList questions_;
    QStringList opened_;
    QStringList shown_;
    QStringList web_;
    QStringList converts_;
    bool answer_ = true;
    int ends_ = 0;

    QString downloads() const { return folder_->filePath(QStringLiteral("dl")) + QDir::separator(); }

    void writeSettings(const QString& location, bool closeToTray = false)
    {
        QFile ini(folder_->filePath(QStringLiteral("setting.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[General]\nEnable video monitor engine=1\nStart on system statup=0\n"
                                 "Minimise to system tray=0\nClose to system tray=%1\n"
                                 "Check for update automatically=0\n[Monitor]\nMonitor file types=.flv;\n"
                                 "[Download]\nDefault location=%2\nMax simultaneous jobs=2\n")
                      .arg(closeToTray ? 1 : 0)
                      .arg(location)
                      .toUtf8());
    }

    void makeMain()
    {
        options_ = std::make_unique<frmOptions>(folder_->path() + QDir::separator());
        QVERIFY(options_->Form_Load());
        main_.reset();
        queue_ = std::make_unique<JobQueue>();
        handedOff_.clear();
        for (const QString& kind : {QStringLiteral("Download"), QStringLiteral("Convert")}) {
            queue_->setRunnerFactory(kind, [this](const JobEntry& row) {
                handedOff_ << row.Key;
                auto* runner = new FakeRunner(row.Key);
                runners_.insert(row.Key, runner);
                return runner;
            });
        }
        main_ = std::make_unique<frmMain>(*options_, *queue_);
        main_->showMessage = [this](const QString& title, const QString& text) { messages_ << title + u'|' + text; };
        main_->askYesNo = [this](const QString& text) {
            questions_ << text;
            return answer_;
        };
        main_->endProcess = [this] { ++ends_; };
        main_->shell.openFile = [this](const QString& f) { opened_ << f; };
        main_->shell.showInFileManager = [this](const QString& f) { shown_ << f; };
        main_->shell.openWebAddress = [this](const QString& f) { web_ << f; };
        connect(main_.get(), &frmMain::conversionDialogWanted, this, [this](const QString& f) { converts_ << f; });
    }

    // The state a row text shows, for rows the test writes as the list shows them.
    static JobStatus statusOf(const QString& text)
    {
        if (text.startsWith(QStringLiteral("Downloading ("))) {
            bool known = false;
            const int percent = text.mid(13).chopped(2).toInt(&known);
            return JobStatus::downloading(known ? percent : -1);
        }
        const QList<QPair<QString, JobStatus::Kind>> kinds = {
            {JobStatus::kPending, JobStatus::Kind::Pending},       {JobStatus::kConnecting, JobStatus::Kind::Connecting},
            {JobStatus::kPreparing, JobStatus::Kind::Preparing},   {JobStatus::kFinished, JobStatus::Kind::Finished},
            {JobStatus::kCancelled, JobStatus::Kind::Cancelled},   {JobStatus::kFailed, JobStatus::Kind::Failed}};
        for (const auto& [shown, kind] : kinds) {
            if (text == shown)
                return kind;
        }
        return {};
    }

    QString addRow(const QString& name, const QString& status, const QString& path = QString(),
                   const QString& action = QStringLiteral("Download"))
    {
        JobListModel& jobs = main_->jobs();
        const QString key = jobs.newKey();
        jobs.addRow(key, name);
        jobs.setStatus(key, statusOf(status));
        jobs.setCell(key, JobColumn::Path, path);
        jobs.setCell(key, JobColumn::ActionType, action);
        jobs.setCell(key, JobColumn::URL, action == QStringLiteral("Download") ? QStringLiteral("http://127.0.0.1/v.flv")
                                                                                : QStringLiteral(" - "));
        return key;
    }

    QPoint rowCentre(int row)
    {
        QTreeView* list = main_->listviewDownload();
        return list->visualRect(main_->jobs().index(row, 0)).center();
    }

    void doubleClickRow(int row)
    {
        QWidget* viewport = main_->listviewDownload()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(row));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(row));
        QCoreApplication::processEvents();
    }

    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(main_->listviewDownload()->viewport(), button, {}, rowCentre(row));
        QCoreApplication::processEvents();
    }

    bool enabled(const char* name) const
    {
        if (PictureButton* b = main_->button(QString::fromLatin1(name)))
            return b->isEnabled();
        return main_->menuItem(QString::fromLatin1(name))->isEnabled();
    }

private slots:
    void init()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        // Settings and the autostart entry stay inside the test's folder; the skin
        // comes from the built program folder.
        qputenv("HOME", folder_->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_->filePath(QStringLiteral("config")).toUtf8());
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
        writeSettings(downloads());
        messages_.clear();
        questions_.clear();
        opened_.clear();
        shown_.clear();
        web_.clear();
        converts_.clear();
        answer_ = true;
        ends_ = 0;
        makeMain();
    }

    void cleanup()
    {
        main_.reset();
        queue_.reset();
        options_.reset();
        ProgramFolder::setPath(QString());
    }

    void loadPreparesTheWindow()
    {
        QVERIFY(main_->Form_Load());
        QVERIFY(messages_.isEmpty());
        QVERIFY(QDir(downloads()).exists());
        QCOMPARE(main_->DownloadPath, downloads());
        QCOMPARE(main_->TargetFolders, (QStringList{downloads(), QStringLiteral("Clear")}));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Marrowfield Quillfen Downloader"));
        QCOMPARE(main_->lblTitle()->text(), QStringLiteral("Marrowfield Quillfen Downloader " TIDEWATCH_VERSION));
        QCOMPARE(main_->size(), QSize(800, 500));
        QCOMPARE(main_->FORMWIDTH, 12000);
        QCOMPARE(main_->FORMHEIGHT, 7500);
        main_->resize(900, 600);
        QCOMPARE(main_->size(), QSize(800, 500));
        QVERIFY(main_->button(QStringLiteral("BtnDownload"))->isChecked());
        QVERIFY(main_->frameDownload()->isVisible());
        QVERIFY(main_->button(QStringLiteral("SpeedBtnLocation"))->isVisible());
        QVERIFY(main_->TaskBarIcon1()->Enabled());
        QCOMPARE(main_->MonitorFileTypes, QStringLiteral(".flv;"));
        QCOMPARE(main_->AllowedProcess(), 1); // "Max simultaneous jobs" 2
        QCOMPARE(main_->listviewDownload()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        const QStringList headers = {QStringLiteral("Name") + QString(15, u' '), QStringLiteral("Size"),
                                     QStringLiteral("Completed"), QStringLiteral("Status") + QString(40, u' '),
                                     QStringLiteral("Speed"), QStringLiteral("Path"), QStringLiteral("URL"),
                                     QStringLiteral("OrignalName"), QStringLiteral("ConvertType"),
                                     QStringLiteral("ActionType"), QStringLiteral("SizeSave")};
        QHeaderView* header = main_->listHeader();
        QCOMPARE(header->count(), headers.size());
        for (int i = 0; i < headers.size(); ++i)
            QCOMPARE(main_->jobs().headerData(i, Qt::Horizontal).toString(), headers[i]);
        const int standard = header->defaultSectionSize();
        QCOMPARE(header->sectionSize(0), qRound(standard * 1.5));
        QCOMPARE(header->sectionSize(3), qRound(standard * 1.6));
        QCOMPARE(header->height(), JobListHeader::kHeight);
    }

    void applyingTheOptionsPutsThemIntoEffect()
    {
        QVERIFY(main_->Form_Load());
        QCOMPARE(main_->AllowedProcess(), 1);
        auto* jobs = options_->findChild<QComboBox*>(QStringLiteral("cboJobs"));
        QVERIFY(jobs);
        jobs->setCurrentIndex(4); // 5 jobs
        options_->cmdApply_Click();
        QCOMPARE(main_->AllowedProcess(), 4);
        QFile ini(folder_->filePath(QStringLiteral("setting.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("Max simultaneous jobs=5"));
    }

    void captureStartsOnceFromTheStartTimer()
    {
        QList<bool> switches;
        connect(main_.get(), &frmMain::captureSwitched, this, [&switches](bool on) { switches << on; });
        QVERIFY(main_->Form_Load());
        QVERIFY(main_->tmrStart().isActive());
        QCOMPARE(main_->tmrStart().interval(), 2000);
        QVERIFY(main_->tmrStart().isSingleShot());
        QVERIFY(switches.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(switches, QList<bool>{true}, 4000);
        main_->cmdStart_Click();
        QCOMPARE(switches, QList<bool>{true});
        QVERIFY(main_->Form_Unload());
        QCOMPARE(switches, (QList<bool>{true, false}));
    }

    void invalidDownloadFolderShowsTheMessageAndStops()
    {
        const QString deep = folder_->filePath(QStringLiteral("a/b")) + QDir::separator();
        writeSettings(deep);
        makeMain();
        QVERIFY(!main_->Form_Load());
        QCOMPARE(messages_, QStringList{QStringLiteral("Load|'") + folder_->filePath(QStringLiteral("a/b"))
                                        + QStringLiteral("' is Invalid Save Directory!")});
        QVERIFY(main_->lblTitle()->text().isEmpty());
    }

    void statusHeaderTooNarrowIsCut()
    {
        QVERIFY(main_->Form_Load());
        JobListHeader* header = main_->listHeader();
        header->resizeSection(3, 60);
        const QString shown = header->shownText(3);
        QVERIFY2(shown.startsWith(QStringLiteral("Stat")) && shown.endsWith(QStringLiteral("...")), qPrintable(shown));
        QVERIFY(QFontMetrics(header->textFont()).horizontalAdvance(shown) <= 55);
        header->resizeSection(3, 300);
        QCOMPARE(header->shownText(3), QStringLiteral("Status") + QString(40, u' '));
        header->resizeSection(1, 12);
        QCOMPARE(header->shownText(1), QString());
    }

    void headerMarksTheColumnUnderThePointer()
    {
        QVERIFY(main_->Form_Load());
        JobListHeader* header = main_->listHeader();
        const QPoint overSize(header->sectionViewportPosition(1) + 10, 10);
        QTest::mouseMove(header->viewport(), overSize);
        QTRY_COMPARE(header->hotSection(), 1);
        QCOMPARE(header->colourOf(1), JobListHeader::hotTextColour());
        QCOMPARE(header->colourOf(2), JobListHeader::textColour());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(header, &leave);
        QCOMPARE(header->hotSection(), -1);
    }

    void rowClicksSetTheCommands()
    {
        QVERIFY(main_->Form_Load());
        // A fresh list.
        QTest::mouseClick(main_->listviewDownload()->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
        QCoreApplication::processEvents();
        QVERIFY(!enabled("SpeedBtnStart") && !enabled("SpeedBtnStop") && !enabled("SpeedBtnDelete"));
        QVERIFY(!enabled("mnuPlay"));
        QVERIFY(enabled("SpeedBtnLocation"));

        addRow(QStringLiteral("a.flv"), QStringLiteral("Cancelled!"));
        addRow(QStringLiteral("b.flv"), QStringLiteral("Downloading (42%)"));
        addRow(QStringLiteral("c.flv"), QStringLiteral("Connectting..."));

        clickRow(0);
        QVERIFY(enabled("SpeedBtnStart") && !enabled("SpeedBtnStop") && enabled("SpeedBtnLocation"));
        QVERIFY(!enabled("mnuPlay") && !enabled("mnuLocation") && enabled("mnuConvert"));

        clickRow(1);
        QVERIFY(!enabled("SpeedBtnStart") && enabled("SpeedBtnStop"));
        QVERIFY(!enabled("mnuResume") && !enabled("mnuPlay") && !enabled("mnuLocation") && !enabled("mnuConvert"));
        // Start is refused on a row that shows a percentage: nothing is handed off.
        main_->SpeedBtnStart_Click();
        QCOMPARE(handedOff_, QStringList());
        QVERIFY(enabled("SpeedBtnStop"));

        clickRow(2);
        QVERIFY(enabled("SpeedBtnStart") && !enabled("SpeedBtnStop"));
    }

    void rightClickShowsTheJobMenuOnce()
    {
        QVERIFY(main_->Form_Load());
        addRow(QStringLiteral("a.flv"), QStringLiteral("Finished! "));
        QMenu* menu = main_->mnuMain();
        const QStringList captions = {QStringLiteral("&Resume"), QStringLiteral("&Stop"), QStringLiteral("&Play"),
                                      QStringLiteral("Convert Selected Item"),
                                      QStringLiteral("&Copy URL to Clipboard    "), QStringLiteral("&Delete"),
                                      QStringLiteral("&Location")};
        QStringList seen;
        for (QAction* a : menu->actions())
            seen << a->text();
        QCOMPARE(seen, captions);

        clickRow(0, Qt::RightButton);
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        clickRow(0);
        QCoreApplication::processEvents();
        QVERIFY(!menu->isVisible());
    }

    void doubleClickDispatchesByStatus()
    {
        QVERIFY(main_->Form_Load());
        const QString finished = addRow(QStringLiteral("done.flv"), QStringLiteral("Finished! "), QStringLiteral("/srv"));
        const QString cancelled = addRow(QStringLiteral("again.flv"), QStringLiteral("Cancelled!"));
        const QString running = addRow(QStringLiteral("run.flv"), QStringLiteral("Connectting..."));
        QVERIFY(queue_->Start(running));
        QPointer<FakeRunner> runner = runners_.value(running);

        doubleClickRow(0);
        QCOMPARE(opened_, QStringList{QStringLiteral("/srv/done.flv")});
        doubleClickRow(1);
        QCOMPARE(handedOff_, (QStringList{running, cancelled}));
        doubleClickRow(2);
        QCOMPARE(main_->jobs().cell(running, JobColumn::Status), QStringLiteral("Cancelled!"));
        QCOMPARE(runner->halts, 1);
        QCOMPARE(main_->ProcessCount(), 1); // the restarted row holds the slot
        QVERIFY(!enabled("SpeedBtnStop") && !enabled("mnuStop") && enabled("SpeedBtnStart") && enabled("mnuResume"));
        Q_UNUSED(finished);
    }

    void deleteRemovesTheRowAndSetsTheButtons()
    {
        QVERIFY(main_->Form_Load());
        addRow(QStringLiteral("a.flv"), QStringLiteral("Finished! "));
        clickRow(0);
        main_->mnuDelete_Click();
        QCOMPARE(main_->jobs().count(), 0);
        QVERIFY(!enabled("SpeedBtnDelete") && !enabled("SpeedBtnStart") && !enabled("SpeedBtnStop"));
        QVERIFY(!enabled("mnuDelete") && !enabled("mnuLocation"));
        QVERIFY(enabled("SpeedBtnLocation"));
    }

    void pageButtons()
    {
        QVERIFY(main_->Form_Load());
        PictureButton* guide = main_->button(QStringLiteral("BtnGUIDE"));
        PictureButton* download = main_->button(QStringLiteral("BtnDownload"));
        QTest::mouseClick(guide, Qt::LeftButton);
        QVERIFY(guide->isChecked() && !download->isChecked());
        QVERIFY(main_->guideImage()->isVisible() && !main_->frameDownload()->isVisible());
        for (const char* name : {"SpeedBtnStart", "SpeedBtnStop", "SpeedBtnDelete", "SpeedBtnLocation"})
            QVERIFY(!main_->button(QString::fromLatin1(name))->isVisible());

        QTest::mouseClick(download, Qt::LeftButton);
        QVERIFY(download->isChecked() && !guide->isChecked());
        QVERIFY(!main_->guideImage()->isVisible() && main_->frameDownload()->isVisible());
        QVERIFY(main_->button(QStringLiteral("SpeedBtnStart"))->isVisible());
        QTest::mouseClick(download, Qt::LeftButton);
        QVERIFY(download->isChecked() && main_->frameDownload()->isVisible());

        QTest::mouseClick(main_->button(QStringLiteral("BtnConvert")), Qt::LeftButton);
        QTest::mouseClick(main_->button(QStringLiteral("BtnConvert")), Qt::LeftButton);
        QCOMPARE(converts_, (QStringList{QString(), QString()}));
        QTest::mouseClick(main_->button(QStringLiteral("BtnAbout")), Qt::LeftButton);
        QTest::mouseClick(main_->button(QStringLiteral("BtnSites")), Qt::LeftButton);
        QCOMPARE(web_.size(), 2);
        QVERIFY(web_[0].endsWith(QStringLiteral("/tutorial.html")) && web_[1].endsWith(QStringLiteral("/sites.html")));
        QVERIFY(download->isChecked());

        QTest::mouseClick(main_->button(QStringLiteral("BtnOptions")), Qt::LeftButton);
        QVERIFY(options_->isVisible());
    }

    void jobCommandsOnRealFiles()
    {
        QVERIFY(main_->Form_Load());
        // Location on an empty list opens the download folder.
        main_->SpeedBtnLocation_Click();
        QCOMPARE(shown_, QStringList{downloads()});
        shown_.clear();

        const QString out = folder_->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QFile file(out + QStringLiteral("/clip.mp4"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        addRow(QStringLiteral("clip.mp4"), QStringLiteral("Finished! "), out + u'/');
        addRow(QStringLiteral("clip.mp4"), QStringLiteral("Finished! "), out, QStringLiteral("Convert"));
        addRow(QStringLiteral("gone.mp4"), QStringLiteral("Finished! "), out + u'/');

        clickRow(0);
        main_->SpeedBtnLocation_Click();
        main_->mnuPlay_Click();
        main_->mnuConvert_Click();
        main_->mnuCopyURL_Click();
        QCOMPARE(shown_, QStringList{out + QStringLiteral("/clip.mp4")});
        QCOMPARE(opened_, QStringList{out + QStringLiteral("/clip.mp4")});
        QCOMPARE(converts_, QStringList{out + QStringLiteral("/clip.mp4")});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1/v.flv"));

        // A conversion row whose folder lacks its separator: Play finds the file, Convert does not.
        clickRow(1);
        main_->mnuPlay_Click();
        main_->mnuConvert_Click();
        main_->mnuCopyURL_Click();
        QCOMPARE(opened_.size(), 2);
        QCOMPARE(converts_.size(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" - "));

        // A deleted file: Location does nothing.
        clickRow(2);
        main_->SpeedBtnLocation_Click();
        QCOMPARE(shown_.size(), 1);

        // A row the remote engine downloads: its Path names the engine, and Play and Location
        // say the file is there instead of opening anything here.
        RemoteJobSetup remote{QStringLiteral("http://127.0.0.1/v.flv"), QStringLiteral("clip.mp4"), QStringLiteral("unknown"),
                              QStringLiteral("http://127.0.0.1:6800/jsonrpc"), {}};
        JobEntry remoteRow = remote.row();
        remoteRow.Status = JobStatus::Kind::Finished;
        const QString remoteKey = queue_->add(remoteRow);
        QCOMPARE(main_->jobs().cell(remoteKey, JobColumn::Path), QStringLiteral("Remote engine: http://127.0.0.1:6800/jsonrpc"));
        clickRow(3);
        messages_.clear();
        main_->SpeedBtnLocation_Click();
        main_->mnuPlay_Click();
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(opened_.size(), 2);
        QCOMPARE(messages_.size(), 2);
        QVERIFY2(messages_[0].contains(QStringLiteral("remote engine")), qPrintable(messages_[0]));
    }

    void exitPromptCountsPendingAndPercentRows()
    {
        QVERIFY(main_->Form_Load());
        addRow(QStringLiteral("a"), QStringLiteral("Finished! "));
        addRow(QStringLiteral("b"), QStringLiteral("Cancelled!"));
        addRow(QStringLiteral("c"), QStringLiteral("Connectting..."));
        addRow(QStringLiteral("d"), QStringLiteral("Preparing..."));
        addRow(QStringLiteral("e"), QStringLiteral("Downloading (unknown)"));
        answer_ = false;
        QVERIFY(main_->close());
        QVERIFY(questions_.isEmpty());
        QCOMPARE(ends_, 1);
    }

    void aFinishedJobTellsTheDesktopUnlessTheOptionSaysNo()
    {
        QVERIFY(main_->Form_Load());
        QStringList notices;
        main_->notifyDesktop = [&notices](const QString& title, const QString& text) { notices << title + u'|' + text; };
        const QString first = addRow(QStringLiteral("harbour.flv"), QStringLiteral("Cancelled!"));
        QVERIFY(queue_->Start(first));
        runners_.value(first)->finish();
        QCOMPARE(notices, QStringList{QStringLiteral("Download finished|harbour.flv")});

        const QString broken = addRow(QStringLiteral("pier.flv"), QStringLiteral("Cancelled!"));
        QVERIFY(queue_->Start(broken));
        runners_.value(broken)->breakDown(QStringLiteral("404 Not Found"));
        QCOMPARE(notices.size(), 1);

        auto* box = options_->findChild<QCheckBox*>(QStringLiteral("chkNotifyFinished"));
        QVERIFY(box && box->isChecked());
        box->setChecked(false);
        const QString quiet = addRow(QStringLiteral("swell.flv"), QStringLiteral("Cancelled!"));
        QVERIFY(queue_->Start(quiet));
        runners_.value(quiet)->finish();
        QCOMPARE(notices.size(), 1);
    }

    void exitPromptNoKeepsEverything()
    {
        QVERIFY(main_->Form_Load());
        const QString key = addRow(QStringLiteral("a"), QStringLiteral("Pending..."));
        const QString running = addRow(QStringLiteral("b"), QStringLiteral("Connectting..."));
        QVERIFY(queue_->Start(running));
        QPointer<FakeRunner> runner = runners_.value(running);
        runner->report(JobStatus::downloading(42));
        answer_ = false;
        main_->menuItem(QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(questions_, QStringList{QStringLiteral("Some jobs are running?\r\nAre you sure you want to exit?")});
        QVERIFY(main_->isVisible());
        QVERIFY(main_->TaskBarIcon1()->Enabled());
        QVERIFY(!runner->isClosed());
        QCOMPARE(ends_, 0);
        QVERIFY(main_->jobs().contains(key));

        answer_ = true;
        main_->menuItem(QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(questions_.size(), 2);
        QVERIFY(runner->isClosed());
        QCOMPARE(runner->halts, 1);
        QVERIFY(!main_->TaskBarIcon1()->Enabled());
        QVERIFY(!main_->isVisible());
        QVERIFY(!options_->isVisible());
        QCOMPARE(ends_, 1);
    }

    void windowButtonsAndTray()
    {
        QVERIFY(main_->Form_Load());
        const QStringList captions = {QStringLiteral("Show/Hide Main Window"), QStringLiteral("Enable video monitor engine"),
                                      QStringLiteral("Options") + QChar(0x2026), QStringLiteral("Exit")};
        QStringList seen;
        for (QAction* a : main_->mnuTray()->actions())
            seen << a->text();
        QCOMPARE(seen, captions);

        // Minimise without "Minimise to system tray" minimises.
        main_->button(QStringLiteral("btnMinimize"))->Click();
        QVERIFY(main_->isVisible() && (main_->windowState() & Qt::WindowMinimized));
        main_->showNormal();

        // Show/Hide: normal -> minimised -> normal; hidden -> shown.
        main_->mnuShowHideMainWindow_Click();
        QVERIFY(main_->windowState() & Qt::WindowMinimized);
        main_->mnuShowHideMainWindow_Click();
        QVERIFY(!(main_->windowState() & Qt::WindowMinimized));
        main_->hide();
        main_->mnuShowHideMainWindow_Click();
        QVERIFY(main_->isVisible());
        QVERIFY(!(main_->windowState() & Qt::WindowMinimized));

        // A left click on the tray brings a hidden window back in normal state.
        main_->hide();
        main_->TaskBarIcon1()->notify(TaskBarIcon::LeftUp);
        QVERIFY(main_->isVisible());
        // A right press alone does nothing; the release shows the tray menu.
        main_->TaskBarIcon1()->notify(516);
        QVERIFY(!main_->mnuTray()->isVisible());
        main_->TaskBarIcon1()->notify(TaskBarIcon::RightUp);
        QTRY_VERIFY(main_->mnuTray()->isVisible());
        main_->mnuTray()->hide();

        // The engine switch changes the picture, keeps the icon and tells the options.
        const QIcon active = main_->TaskBarIcon1()->BaseIcon();
        main_->menuItem(QStringLiteral("mnuEnableSniffer"))->trigger();
        QVERIFY(!main_->bEnableVideoMonitor);
        QVERIFY(main_->TaskBarIcon1()->Enabled());
        QVERIFY(main_->TaskBarIcon1()->BaseIcon().cacheKey() != active.cacheKey());
        QVERIFY(!options_->settings().EnableVideoMonitor);
        main_->SettingChanged();
        QVERIFY(!main_->menuItem(QStringLiteral("mnuEnableSniffer"))->isChecked());

        // Close with "Close to system tray" on: where no tray exists the window is only
        // minimised so that it stays reachable; it never unloads.
        writeSettings(downloads(), true);
        QVERIFY(options_->Form_Load());
        main_->showNormal();
        main_->button(QStringLiteral("btnExit"))->Click();
        QCOMPARE(ends_, 0);
        if (TaskBarIcon::available())
            QVERIFY(!main_->isVisible());
        else
            QVERIFY(main_->isVisible() && (main_->windowState() & Qt::WindowMinimized));
    }

    void detectedVideoReachesPopDownloadWindow()
    {
        // The message window listens in a runtime folder of the test's own.
        const QString runtime = folder_->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        QList<QStringList> offered;
        connect(main_.get(), &frmMain::downloadWindowWanted, this, [&offered](const QString& url, const QString& playPath) {
            offered << QStringList{url, playPath};
        });
        MonitorLink monitor(*main_);
        QVERIFY(monitor.Sniffer1().mfrmMessage()->isListening());
        main_->SettingChanged(); // builds the site and file-type lists (".flv;")

        QLocalSocket source;
        source.connectToServer(monitor.Sniffer1().mfrmMessage()->path());
        QVERIFY(source.waitForConnected(2000));
        const auto send = [&source](const std::string& payload) {
            const std::string frame = MessageFrame::Encode(
                MessageFrame::PacketText, PacketText::Make(80, "127.0.0.1", 5, payload));
            source.write(frame.data(), static_cast<qint64>(frame.size()));
            source.flush();
        };
        send("GET /v/clip.mp4 HTTP/1.1\r\nHost: www.quillfen.com\r\n\r\n"); // not a monitored type here
        send("GET /v/clip.flv HTTP/1.1\r\nHost: www.quillfen.com\r\n\r\n");
        QTRY_COMPARE(offered, (QList<QStringList>{{QStringLiteral("http://www.quillfen.com/v/clip.flv"), QString()}}));

        // With the engine switched off from the tray, packets are ignored.
        main_->menuItem(QStringLiteral("mnuEnableSniffer"))->trigger();
        send("GET /v/other.flv HTTP/1.1\r\nHost: www.quillfen.com\r\n\r\n");
        QTest::qWait(200);
        QCOMPARE(offered.size(), 1);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void messageWindowWithoutAPrivateFolderIsToldAtStart_data()
    {
        QTest::addColumn<bool>("homeTaken");
        QTest::newRow("shared folder taken: does the window listen in the home one, saying nothing?") << false;
        QTest::newRow("home one taken too: does the user hear why nothing is detected?") << true;
    }

    void messageWindowWithoutAPrivateFolderIsToldAtStart()
    {
        if (geteuid() != 0)
            QSKIP("planting a folder of another user needs root");
        QFETCH(bool, homeTaken);
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString cache = folder_->filePath(QStringLiteral(".cache")); // HOME is the test's folder
        if (homeTaken) {
            QVERIFY(QDir().mkpath(cache));
            QFile file(cache + QStringLiteral("/tidewatch-run"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            ForeignSharedFolder taken;
            QVERIFY(taken.ok());
            MonitorLink monitor(*main_);
            const frmMessage* window = monitor.Sniffer1().mfrmMessage();
            if (homeTaken) {
                QVERIFY(!window->isListening());
                QCOMPARE(messages_.size(), 1);
                QVERIFY2(messages_[0].contains(QStringLiteral("belongs to another user"))
                             && messages_[0].contains(QStringLiteral("tidewatch-run is not a folder")),
                         qPrintable(messages_[0]));
            } else {
                QVERIFY(window->isListening());
                QCOMPARE(window->path(), cache + QStringLiteral("/tidewatch-run/PSnifferVC_SnifferVC_frmMessage"));
                QCOMPARE(messages_, QStringList());
            }
        }
        if (!runtime.isNull())
            qputenv("XDG_RUNTIME_DIR", runtime);
    }

    void trayEventsFollowTheNotificationNumbers()
    {
        TaskBarIcon tray;
        QSignalSpy leftUp(&tray, &TaskBarIcon::TrayLeftUp);
        QSignalSpy leftDouble(&tray, &TaskBarIcon::TrayLeftDoubleClick);
        QSignalSpy rightUp(&tray, &TaskBarIcon::TrayRightUp);
        QSignalSpy rightDouble(&tray, &TaskBarIcon::TrayRightDoubleClick);
        QSignalSpy move(&tray, &TaskBarIcon::TrayMouseMove);
        for (int message : {512, 513, 514, 515, 516, 517, 518, 519})
            tray.notify(message);
        QCOMPARE(leftUp.size(), 1);
        QCOMPARE(leftDouble.size(), 1);
        QCOMPARE(rightUp.size(), 1);
        QCOMPARE(rightDouble.size(), 1);
        QCOMPARE(move.size(), 1);
        QCOMPARE(leftUp.first().at(2).toInt(), 514);
        QCOMPARE(TaskBarIcon::notificationFor(QSystemTrayIcon::Context), 517);
        QCOMPARE(TaskBarIcon::notificationFor(QSystemTrayIcon::MiddleClick), 0);

        // No icon: Enabled stays off; a null picture takes an enabled icon away.
        tray.setEnabled(true);
        QVERIFY(!tray.Enabled());
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::blue);
        tray.setBaseIcon(QIcon(pixmap));
        tray.setEnabled(true);
        QVERIFY(tray.Enabled());
        tray.setBaseIcon(QIcon());
        QVERIFY(!tray.Enabled());
        tray.setTip(QString(80, u'x'));
        QCOMPARE(tray.Tip().size(), TaskBarIcon::kMaxTip);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
