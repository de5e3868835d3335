#pragma once

#include "app/CommandState.h"
#include "jobs/JobListModel.h"
#include "jobs/JobQueue.h"

#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class JobListHeader;
class PictureButton;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTreeView;
class TaskBarIcon;
class frmOptions;

// The main window: the page buttons, the job list with its job buttons and menu, the
// tray icon, and the program-wide state other windows read and write.
class frmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 500;
    static constexpr int kTwipsPerPixel = 15;

    // The queue is the program's: it outlives the window.
    frmMain(frmOptions& options, JobQueue& queue, QWidget* parent = nullptr);
    ~frmMain() override;

    // --- Services a test replaces -------------------------------------------------
    // Message boxes and the process end, replaceable where no one can answer.
    std::function<void(const QString& title, const QString& text)> showMessage;
    std::function<bool(const QString& text)> askYesNo;
    std::function<void()> endProcess;
    // A notice on the desktop (the tray's), for a finished job.
    std::function<void(const QString& title, const QString& text)> notifyDesktop;
    // The desktop's file, folder and web-address openers.
    struct Shell {
        std::function<void(const QString& file)> openFile;
        std::function<void(const QString& path)> showInFileManager;
        std::function<void(const QString& address)> openWebAddress;
    } shell;

    // --- Program-wide state -------------------------------------------------------
    QString appPath;
    QString DownloadPath;
    int FORMWIDTH = 0;  // twips
    int FORMHEIGHT = 0; // twips
    QString MonitorFileTypes;
    bool bEnableVideoMonitor = true;
    // The hidden target-folder list the new-download dialog reads and replaces.
    QStringList TargetFolders;

    JobListModel& jobs() { return queue_.jobs(); }
    JobQueue& queue() { return queue_; }
    int AllowedProcess() const { return queue_.AllowedProcess(); }
    int ProcessCount() const { return queue_.ProcessCount(); }
    frmOptions& options() { return options_; }

    // The load; false when the download folder is invalid and the program must end.
    bool Form_Load();
    // The shutdown; false when the user kept the program running.
    bool Form_Unload();

    // --- Handlers -------------------------------------------------------------------
    void PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath);
    void SettingChanged();
    void tmrStart_Timer();
    void cmdStart_Click();

    void listviewDownload_ItemClick();
    void listviewDownload_Click() {}
    void ReSetBtnState();
    // A runner started on a row: Stop and Delete on, Start off for a download; a
    // conversion's commands follow its row.
    void jobStarted(const QString& key);
    void listviewDownload_DblClick();
    // Selects the last row and runs the row click, as runners do after adding a row.
    void selectLastRow();

    void btnDownload_Click();
    void BtnGUIDE_Click();
    void btnConvert_Click();
    void BtnOptions_Click();
    void BtnAbout_Click();
    void BtnSites_Click();

    void SpeedBtnStart_Click();
    void SpeedBtnStop_Click();
    void SpeedBtnDelete_Click();
    void SpeedBtnLocation_Click();
    void mnuResume_Click();
    void mnuStop_Click();
    void mnuDelete_Click();
    void mnuPlay_Click();
    void mnuCopyURL_Click();
    void mnuConvert_Click();
    void mnuLocation_Click() { SpeedBtnLocation_Click(); }

    void btnMinimize_Click();
    void btnExit_Click();
    void mnuShowHideMainWindow_Click();
    void mnuEnableSniffer_Click();
    void mnuExit_Click();
    void TaskBarIcon1_TrayLeftUp();
    void TaskBarIcon1_TrayRightUp();

    // --- Parts, for the wiring and the tests ---------------------------------------
    QTreeView* listviewDownload() const { return listviewDownload_; }
    JobListHeader* listHeader() const { return header_; }
    QMenu* mnuMain() const { return mnuMain_; }
    QMenu* mnuTray() const { return mnuTray_; }
    QAction* menuItem(const QString& name) const;
    PictureButton* button(const QString& name) const;
    QFrame* frameDownload() const { return frameDownload_; }
    QLabel* guideImage() const { return guideImage_; }
    QLabel* lblTitle() const { return lblTitle_; }
    TaskBarIcon* TaskBarIcon1() const { return tray_; }
    QTimer& tmrStart() { return tmrStart_; }
    const CommandState& commandState() const { return commands_; }
    // The selected row's key; empty when none.
    QString selectedKey() const;

    // The web pages of the two link buttons.
    static QString tutorialPage();
    static QString sitesPage();
    // "Marrowfield Quillfen Downloader" and the version.
    static QString caption();
    static QString titleText();

signals:
    // The video monitor engine was switched (settings applied or the tray switch).
    void videoMonitorSwitched(bool on);
    // A detected address (and its play path) is to be offered in a new-download dialog.
    void downloadWindowWanted(const QString& url, const QString& rtmpPlayPath);
    // A new conversion dialog is wanted; inputFile is empty for a fresh one.
    void conversionDialogWanted(const QString& inputFile);
    // Packet capture is to be switched on (the start timer) or off (unload).
    void captureSwitched(bool on);
    // The detection rules' site and file-type lists are to be rebuilt from these types.
    void fileTypesChanged(const QString& monitorFileTypes);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Play and Location on a row whose file is made on another computer: says so; true then.
    bool refuseFileElsewhere(const QString& key);
    void buildWindow();
    void buildMenus();
    void createColumns();
    void applyCommandState();
    void setSpeedVisible(bool visible);
    void setTrayPicture();
    void startSystemMove();
    bool trayUsable() const;
    QIcon trayPicture(bool active) const;
    QString skinFile(const QString& name) const;

    frmOptions& options_;
    JobQueue& queue_;
    CommandState commands_;
    CommandRules rules_;
    QTimer tmrStart_;
    bool unloaded_ = false;
    bool sniffing_ = false;

    QLabel* lblTitle_ = nullptr;
    QLabel* lblTitle2_ = nullptr;
    QFrame* frameDownload_ = nullptr;
    QLabel* guideImage_ = nullptr;
    QTreeView* listviewDownload_ = nullptr;
    JobListHeader* header_ = nullptr;
    QMenu* mnuMain_ = nullptr;
    QMenu* mnuTray_ = nullptr;
    TaskBarIcon* tray_ = nullptr;
    QHash<QString, PictureButton*> buttons_;
    QHash<QString, QAction*> menuItems_;
};
