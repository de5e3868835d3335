/*
 * Builds and runs the main window: a frameless, fixed-size surface with picture buttons, a job
 * list over the queue's model, a row menu, a tray menu and a tray icon. The constructor sets the
 * replaceable service callbacks, builds the widgets and menus and wires the queue's signals.
 * Form_Load must run next: it applies the skin, checks the download folder, attaches the model and
 * arms the start timer. Job commands change the shared CommandState through CommandRules, and
 * applyCommandState then copies its flags onto the buttons and menu items, which it looks up by
 * object name in two hashes. Form_Unload, guarded by unloaded_, ends the process.
 */
#include "app/frmMain.h"

#include "app/DownloadFolder.h"
#include "app/JobFiles.h"
#include "app/JobListHeader.h"
#include "jobs/JobStatus.h"
#include "app/StartRoutine.h"
#include "app/TaskBarIcon.h"
#include "platform/Autostart.h"
#include "platform/DllCall.h"
#include "platform/ProgramFolder.h"
#include "platform/ShellOpen.h"
#include "platform/WindowHelpers.h"
#include "platform/WindowsVersion.h"
#include "settings/frmOptions.h"
#include "widgets/MsgBoxEx.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinFiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTreeView>
#include <QWindow>

#include <cmath>

namespace {
// Tag for the four job buttons, so setSpeedVisible can show or hide them as a group.
const QString kSpeedTag = QStringLiteral("speed");
// Tag for the top-row page buttons, except BtnAbout and BtnSites.
const QString kNavigatorTag = QStringLiteral("Navigator");
// Base that tutorialPage and sitesPage append a page name to.
const QString kSiteAddress = QStringLiteral("https://www.quillfen.com/");

// One entry of the button layout table: object name, pointer to a SkinFiles picture name, caption,
// and geometry in window pixels.
struct ButtonPlace {
    const char* name;
    const QString* picture;
    const char* caption;
    QRect rect;
};
} // namespace

// options and queue are held by reference, so both must outlive this window.
frmMain::frmMain(frmOptions& options, JobQueue& queue, QWidget* parent)
    : QWidget(parent)
    , options_(options)
    , queue_(queue)
{
    // The default services open modal boxes parented to this window. They are public members, so a
    // test can assign functions that answer without a user.
    showMessage = [this](const QString& title, const QString& text) {
        QMessageBox::information(this, title, text, QMessageBox::Ok);
    };
    askYesNo = [this](const QString& text) {
        return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    endProcess = [] { QCoreApplication::quit(); };
    // tray_ stays null until buildWindow creates it, so a notice asked for before then is dropped.
    notifyDesktop = [this](const QString& title, const QString& text) {
        if (tray_)
            tray_->showNotice(title, text);
    };
    shell.openFile = [](const QString& file) { OpenWithAssociatedProgram(file); };
    shell.showInFileManager = [](const QString& path) { ShowInFileManager(path); };
    shell.openWebAddress = [](const QString& address) { OpenWebAddress(address); };

    // Starts from the built-in list. SettingChanged replaces it with the settings' list when that
    // list is not empty.
    MonitorFileTypes = builtInMonitorFileTypes();
    buildWindow();
    buildMenus();

    // A single-shot 2000 ms timer. Form_Load starts it, and when it fires, tmrStart_Timer switches
    // packet capture on once.
    tmrStart_.setSingleShot(true);
    tmrStart_.setInterval(2000);
    connect(&tmrStart_, &QTimer::timeout, this, &frmMain::tmrStart_Timer);
    // Each change the queue reports recomputes the job commands from the selected row's status.
    connect(&queue_, &JobQueue::commandStateChanged, this, &frmMain::ReSetBtnState);
    connect(&queue_, &JobQueue::rowAdded, this, &frmMain::selectLastRow);
    connect(&queue_, &JobQueue::runnerStarted, this, &frmMain::jobStarted);
    // Settings are read when each job ends, so turning NotifyFinished on or off takes effect for
    // the next finish. The notice shows the row's Name cell.
    connect(&queue_, &JobQueue::jobFinished, this, [this](const QString& key) {
        if (options_.settings().NotifyFinished)
            notifyDesktop(QStringLiteral("Download finished"), jobs().cell(key, JobColumn::Name));
    });
    connect(&options_, &frmOptions::settingsApplied, this, &frmMain::SettingChanged);
}

frmMain::~frmMain() = default;

QString frmMain::caption()
{
    return QStringLiteral("Marrowfield Quillfen Downloader");
}

QString frmMain::titleText()
{
    // The caption, a space, then the compile-time TIDEWATCH_VERSION text.
    return caption() + u' ' + QStringLiteral(TIDEWATCH_VERSION);
}

QString frmMain::tutorialPage()
{
    return kSiteAddress + QStringLiteral("tutorial.html");
}

QString frmMain::sitesPage()
{
    return kSiteAddress + QStringLiteral("sites.html");
}

QString frmMain::skinFile(const QString& name) const
{
    // The program folder is joined straight to the skin folder name, so any separator between them
    // must come from ProgramFolder::path().
    return ProgramFolder::path() + SkinFiles::folderName + u'/' + name;
}

void frmMain::buildWindow()
{
    // There is no system title bar. Dragging uses startSystemMove on presses on the surface or the
    // title labels, and minimise and exit are picture buttons.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    // Fixed at 800 by 500 pixels. All child geometry below is absolute within that area.
    setFixedSize(kWidth, kHeight);
    // Tracking delivers mouseMoveEvent even with no button held, so CommandRules::surfaceMoved
    // sees every move over the surface.
    setMouseTracking(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(9);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(93, 142, 232));
    setPalette(pal);
    setAutoFillBackground(true);

    lblTitle2_ = new QLabel(this);
    lblTitle2_->setGeometry(16, 0, 121, 17);
    lblTitle_ = new QLabel(this);
    lblTitle_->setGeometry(30, 4, 374, 22);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPointSizeF(8.25);
    titleFont.setBold(true);
    lblTitle_->setFont(titleFont);
    QPalette titlePal = lblTitle_->palette();
    titlePal.setColor(QPalette::WindowText, titlePal.color(QPalette::HighlightedText));
    lblTitle_->setPalette(titlePal);
    // Translucent so the skin background shows through. The event filter lets a press on either
    // label start a window move.
    for (QLabel* label : {lblTitle_, lblTitle2_}) {
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->installEventFilter(this);
    }

    // Minimise and exit sit at y 0 on the right, the six page buttons along y 21, and the four job
    // buttons at y 92.
    const ButtonPlace places[] = {
        {"btnMinimize", &SkinFiles::btnMinimize, "_", QRect(756, 0, 22, 21)},
        {"btnExit", &SkinFiles::btnExit, "X", QRect(778, 0, 22, 21)},
        {"BtnGUIDE", &SkinFiles::btnGuide, "Guide", QRect(1, 21, 78, 69)},
        {"BtnDownload", &SkinFiles::btnDownload, "Download", QRect(79, 21, 80, 69)},
        {"BtnConvert", &SkinFiles::btnConvert, "Convert", QRect(159, 21, 80, 69)},
        {"BtnOptions", &SkinFiles::btnOptions, "Options", QRect(239, 21, 80, 69)},
        {"BtnAbout", &SkinFiles::btnAbout, "Tutorial", QRect(319, 21, 80, 69)},
        {"BtnSites", &SkinFiles::btnSites, "Sites", QRect(399, 21, 80, 69)},
        {"SpeedBtnStart", &SkinFiles::btnStart, "Start", QRect(587, 92, 51, 56)},
        {"SpeedBtnStop", &SkinFiles::btnStop, "Stop", QRect(638, 92, 52, 56)},
        {"SpeedBtnDelete", &SkinFiles::btnDelete, "Delete", QRect(690, 92, 47, 56)},
        {"SpeedBtnLocation", &SkinFiles::btnLocation, "Location", QRect(737, 92, 51, 56)},
    };
    for (const ButtonPlace& place : places) {
        auto* button = new PictureButton(QString::fromLatin1(place.caption), this);
        const QString name = QString::fromLatin1(place.name);
        button->setObjectName(name);
        button->setToolTip(button->caption());
        button->loadPictures(skinFile(*place.picture));
        button->setGeometry(place.rect);
        // For example, "SpeedBtnStop" gets kSpeedTag, and "BtnConvert" (top 21) gets
        // kNavigatorTag. "BtnSites" (top 21, excluded by name) and "btnExit" (top 0) get no tag.
        if (name.startsWith(QStringLiteral("SpeedBtn")))
            button->setTag(kSpeedTag);
        else if (place.rect.top() == 21 && name != QStringLiteral("BtnAbout") && name != QStringLiteral("BtnSites"))
            button->setTag(kNavigatorTag);
        // Keyed by object name. Every later buttons_.value lookup uses these exact strings, and an
        // unknown name yields null.
        buttons_.insert(name, button);
    }
    // Connects a named button's Click to a handler. The name must be one of the table's names.
    const auto on = [this](const char* name, void (frmMain::*handler)()) {
        connect(buttons_.value(QString::fromLatin1(name)), &PictureButton::Click, this, handler);
    };
    on("btnMinimize", &frmMain::btnMinimize_Click);
    on("btnExit", &frmMain::btnExit_Click);
    on("BtnGUIDE", &frmMain::BtnGUIDE_Click);
    on("BtnDownload", &frmMain::btnDownload_Click);
    on("BtnConvert", &frmMain::btnConvert_Click);
    on("BtnOptions", &frmMain::BtnOptions_Click);
    on("BtnAbout", &frmMain::BtnAbout_Click);
    on("BtnSites", &frmMain::BtnSites_Click);
    on("SpeedBtnStart", &frmMain::SpeedBtnStart_Click);
    on("SpeedBtnStop", &frmMain::SpeedBtnStop_Click);
    on("SpeedBtnDelete", &frmMain::SpeedBtnDelete_Click);
    on("SpeedBtnLocation", &frmMain::SpeedBtnLocation_Click);
    // Hovering Start or Stop re-runs startStopEntered with whether a row is selected, so their
    // enabled state is fresh before a click.
    for (const char* name : {"SpeedBtnStart", "SpeedBtnStop"}) {
        connect(buttons_.value(QString::fromLatin1(name)), &PictureButton::MouseEnter, this, [this] {
            CommandRules::startStopEntered(commands_, !selectedKey().isEmpty());
            applyCommandState();
        });
    }

    frameDownload_ = new QFrame(this);
    frameDownload_->setObjectName(QStringLiteral("frameDownload"));
    frameDownload_->setGeometry(25, 145, 754, 314);
    frameDownload_->setFrameShape(QFrame::NoFrame);
    frameDownload_->setAutoFillBackground(true);
    QPalette white = frameDownload_->palette();
    white.setColor(QPalette::Window, Qt::white);
    frameDownload_->setPalette(white);

    // A read-only list with one whole row selectable at a time, which selectedKey relies on when
    // it reads the first selected row.
    listviewDownload_ = new QTreeView(frameDownload_);
    listviewDownload_->setObjectName(QStringLiteral("listviewDownload"));
    listviewDownload_->setGeometry(0, 0, 754, 314);
    listviewDownload_->setFont(QFont(QStringLiteral("Arial"), 9));
    listviewDownload_->setRootIsDecorated(false);
    listviewDownload_->setItemsExpandable(false);
    listviewDownload_->setUniformRowHeights(true);
    listviewDownload_->setSelectionMode(QAbstractItemView::SingleSelection);
    listviewDownload_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listviewDownload_->setAllColumnsShowFocus(true);
    listviewDownload_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listviewDownload_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listviewDownload_->setTextElideMode(Qt::ElideRight);
    // The custom header is installed now, but its section widths are set in createColumns, once
    // the model exists.
    header_ = new JobListHeader(listviewDownload_);
    header_->setStretchLastSection(false);
    listviewDownload_->setHeader(header_);
    // Mouse events go to the viewport, not the view, so the filter is installed there.
    listviewDownload_->viewport()->installEventFilter(this);
    connect(listviewDownload_, &QTreeView::doubleClicked, this, &frmMain::listviewDownload_DblClick);

    // Covers exactly the same rectangle as frameDownload_. The Download and Guide buttons choose
    // which of the two is shown.
    guideImage_ = new QLabel(this);
    guideImage_->setObjectName(QStringLiteral("guideImage"));
    guideImage_->setGeometry(25, 145, 754, 314);
    guideImage_->setPixmap(QPixmap(skinFile(SkinFiles::guide)));
    guideImage_->setScaledContents(true);
    guideImage_->hide();

    // Created here but enabled only in Form_Load, and disabled again in Form_Unload.
    tray_ = new TaskBarIcon(this);
    connect(tray_, &TaskBarIcon::TrayLeftUp, this, &frmMain::TaskBarIcon1_TrayLeftUp);
    connect(tray_, &TaskBarIcon::TrayRightUp, this, &frmMain::TaskBarIcon1_TrayRightUp);
}

void frmMain::buildMenus()
{
    mnuMain_ = new QMenu(this);
    mnuMain_->setObjectName(QStringLiteral("mnuMain"));
    // Each action is connected and also registered by name, for menuItem and applyCommandState.
    const auto add = [this](QMenu* menu, const char* name, const QString& text, void (frmMain::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        menuItems_.insert(action->objectName(), action);
        return action;
    };
    add(mnuMain_, "mnuResume", QStringLiteral("&Resume"), &frmMain::mnuResume_Click);
    add(mnuMain_, "mnuStop", QStringLiteral("&Stop"), &frmMain::mnuStop_Click);
    add(mnuMain_, "mnuPlay", QStringLiteral("&Play"), &frmMain::mnuPlay_Click);
    add(mnuMain_, "mnuConvert", QStringLiteral("Convert Selected Item"), &frmMain::mnuConvert_Click);
    add(mnuMain_, "mnuCopyURL", QStringLiteral("&Copy URL to Clipboard    "), &frmMain::mnuCopyURL_Click);
    add(mnuMain_, "mnuDelete", QStringLiteral("&Delete"), &frmMain::mnuDelete_Click);
    add(mnuMain_, "mnuLocation", QStringLiteral("&Location"), &frmMain::mnuLocation_Click);

    mnuTray_ = new QMenu(this);
    mnuTray_->setObjectName(QStringLiteral("mnuTray"));
    add(mnuTray_, "mnuShowHideMainWindow", QStringLiteral("Show/Hide Main Window"),
        &frmMain::mnuShowHideMainWindow_Click);
    // Checked by default to match bEnableVideoMonitor's initial true. SettingChanged later syncs
    // it with the settings.
    QAction* sniffer = add(mnuTray_, "mnuEnableSniffer", QStringLiteral("Enable video monitor engine"),
                           &frmMain::mnuEnableSniffer_Click);
    sniffer->setCheckable(true);
    sniffer->setChecked(true);
    add(mnuTray_, "mnuOptions", QStringLiteral("Options") + QChar(0x2026), &frmMain::BtnOptions_Click);
    add(mnuTray_, "mnuExit", QStringLiteral("Exit"), &frmMain::mnuExit_Click);
    // Runs only after buildWindow and the row menu above exist, since every name it sets must
    // already be in buttons_ and menuItems_.
    applyCommandState();
}

QAction* frmMain::menuItem(const QString& name) const
{
    return menuItems_.value(name);
}

PictureButton* frmMain::button(const QString& name) const
{
    return buttons_.value(name);
}

QIcon frmMain::trayPicture(bool active) const
{
    return QIcon(skinFile(active ? SkinFiles::trayActive : SkinFiles::trayInactive));
}

// Steps run in order: skin, tray, placement, show, then the folder check. The false return is for
// a caller that then ends the program.
bool frmMain::Form_Load()
{
    QPalette pal = palette();
    const QPixmap background(skinFile(SkinFiles::background));
    // If the background picture is missing, the plain blue fill from buildWindow stays.
    if (!background.isNull())
        pal.setBrush(QPalette::Window, QBrush(background));
    setPalette(pal);

    tray_->setBaseIcon(trayPicture(true));
    tray_->setEnabled(true);
    appPath = ProgramFolder::path();
    SetFormIconFromExe(this, QString(), 6);
    ClipWindowToClient(this);
    CenterForm(this);
    // A limit of 2 applies until SettingChanged at the end of the load sets settings.MaxJobs.
    queue_.setMaxSimultaneousJobs(2);
    if (GetWindowsShortName().toLower() == QStringLiteral("vista"))
        ChangeMessageFilter(12, 1);
    // In twips: 500 × 15 = 7500 high and 800 × 15 = 12000 wide.
    FORMHEIGHT = height() * kTwipsPerPixel;
    FORMWIDTH = width() * kTwipsPerPixel;
    show();
    // Lets the shown window paint before the folder check, which may block in a message box.
    QCoreApplication::processEvents();

    const DownloadFolderResult folder = prepareDownloadFolder(options_.settings().DefaultLocation);
    // On failure the load stops here: no columns and no start timer.
    if (!folder.ok) {
        showMessage(QStringLiteral("Load"), invalidSaveDirectoryMessage(folder.checkedPath));
        return false;
    }
    DownloadPath = folder.downloadPath;
    // The download path, then a "Clear" entry.
    TargetFolders = {DownloadPath, QStringLiteral("Clear")};
    setWindowTitle(caption());
    createColumns();
    update();
    lblTitle_->setText(titleText());
    // btnDownload_Click does nothing if BtnDownload is already checked. The setChecked after it
    // makes sure the button ends up checked either way.
    btnDownload_Click();
    buttons_.value(QStringLiteral("BtnDownload"))->setChecked(true);
    tmrStart_.start();
    setSpeedVisible(true);
    // The detection rules build their content-type lists and the opener its size queue.
    SettingChanged();
    return true;
}

void frmMain::createColumns()
{
    listviewDownload_->setModel(&jobs());
    const int standard = header_->defaultSectionSize();
    // Name is 1.5 and Status 1.6 times the default width. With a default of 100 px that gives 150
    // and 160 px; lround rounds halves away from zero.
    header_->resizeSection(static_cast<int>(JobColumn::Name), static_cast<int>(std::lround(standard * 1.5)));
    header_->resizeSection(static_cast<int>(JobColumn::Status), static_cast<int>(std::lround(standard * 1.6)));
}

bool frmMain::Form_Unload()
{
    // Later calls return true at once, so the shutdown work runs only once even when close events
    // repeat.
    if (unloaded_)
        return true;
    // Asks only when the list is non-empty and runningJobsPromptCount is above zero. Answering No
    // keeps the program running, and closeEvent then ignores the close.
    if (jobs().count() > 0 && jobs().runningJobsPromptCount() > 0
        && !askYesNo(QStringLiteral("Some jobs are running?\r\nAre you sure you want to exit?")))
        return false;
    // Set before the other windows are closed, so any re-entry through them skips straight to the
    // early return.
    unloaded_ = true;

    // Every runner stops its own work: only the converters this program started end.
    queue_.closeAll();
    // Capture is switched off only if the start timer had switched it on.
    if (sniffing_)
        emit captureSwitched(false);
    sniffing_ = false;
    tmrStart_.stop();
    // Closes every other top-level window except menus.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && !qobject_cast<QMenu*>(window) && window->isWindow())
            window->close();
    }
    tray_->setEnabled(false);
    hide();
    // By default this quits the Qt event loop.
    endProcess();
    return true;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}

// Only forwards the request. Whatever is connected to downloadWindowWanted opens the dialog.
void frmMain::PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath)
{
    emit downloadWindowWanted(strURL, RtmpPlayPath);
}

// Reads the current settings and applies them: the file types (falling back to the built-ins when
// empty), autostart, the video monitor flag with the tray icon, the menu check and its signal,
// then the job limit.
void frmMain::SettingChanged()
{
    const AppSettings settings = options_.settings();
    MonitorFileTypes = settings.MonitorFileTypes.isEmpty() ? builtInMonitorFileTypes() : settings.MonitorFileTypes;
    emit fileTypesChanged(MonitorFileTypes);
    SetStartWithWindows(settings.StartOnStartup);
    bEnableVideoMonitor = settings.EnableVideoMonitor;
    setTrayPicture();
    menuItem(QStringLiteral("mnuEnableSniffer"))->setChecked(bEnableVideoMonitor);
    emit videoMonitorSwitched(bEnableVideoMonitor);
    queue_.setMaxSimultaneousJobs(settings.MaxJobs);
}

void frmMain::setTrayPicture()
{
    tray_->setBaseIcon(trayPicture(bEnableVideoMonitor));
}

// Stops the timer, then starts capture through cmdStart_Click.
void frmMain::tmrStart_Timer()
{
    tmrStart_.stop();
    cmdStart_Click();
}

void frmMain::cmdStart_Click()
{
    // Emits captureSwitched(true) at most once, until Form_Unload clears sniffing_.
    if (sniffing_)
        return;
    sniffing_ = true;
    emit captureSwitched(true);
}

// Empty until createColumns sets a model, because the view has no selection model before then.
// Otherwise it maps the first selected row number to the queue's key.
QString frmMain::selectedKey() const
{
    if (!listviewDownload_->selectionModel())
        return {};
    const QModelIndexList rows = listviewDownload_->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : queue_.jobs().keyAt(rows.first().row());
}

// The CommandRules functions change only commands_, so each caller follows them with this call to
// make the change visible.
void frmMain::applyCommandState()
{
    const auto setButton = [this](const char* name, bool on) {
        buttons_.value(QString::fromLatin1(name))->setEnabled(on);
    };
    setButton("SpeedBtnStart", commands_.SpeedBtnStart);
    setButton("SpeedBtnStop", commands_.SpeedBtnStop);
    setButton("SpeedBtnDelete", commands_.SpeedBtnDelete);
    setButton("SpeedBtnLocation", commands_.SpeedBtnLocation);
    const auto setItem = [this](const char* name, bool on) {
        menuItems_.value(QString::fromLatin1(name))->setEnabled(on);
    };
    setItem("mnuResume", commands_.mnuResume);
    setItem("mnuStop", commands_.mnuStop);
    setItem("mnuPlay", commands_.mnuPlay);
    setItem("mnuConvert", commands_.mnuConvert);
    setItem("mnuCopyURL", commands_.mnuCopyURL);
    setItem("mnuDelete", commands_.mnuDelete);
    setItem("mnuLocation", commands_.mnuLocation);
}

void frmMain::listviewDownload_ItemClick()
{
    const QString key = selectedKey();
    // Unlike the static CommandRules calls, rules_ carries state: listMouseDown recorded the
    // button of the press that led here. Its result decides whether the row menu pops up at the
    // cursor.
    const bool showMenu = rules_.ItemClick(commands_, jobs().count() == 0, !key.isEmpty(), jobs().status(key));
    applyCommandState();
    if (showMenu)
        mnuMain_->popup(QCursor::pos());
}

// Driven by the queue's commandStateChanged, and by jobStarted for conversion rows.
void frmMain::ReSetBtnState()
{
    const QString key = selectedKey();
    CommandRules::ReSetBtnState(commands_, !key.isEmpty(), jobs().status(key));
    applyCommandState();
}

void frmMain::listviewDownload_DblClick()
{
    const QString key = selectedKey();
    if (key.isEmpty())
        return;
    // The rules map the row's status to a stop, play or start action.
    switch (CommandRules::doubleClick(jobs().status(key))) {
    case DoubleClickCommand::Stop: SpeedBtnStop_Click(); break;
    case DoubleClickCommand::Play: mnuPlay_Click(); break;
    case DoubleClickCommand::Start: SpeedBtnStart_Click(); break;
    }
}

void frmMain::jobStarted(const QString& key)
{
    // Conversion rows take their commands from their status. Downloads get the fixed started set
    // from CommandRules::jobStarted.
    if (jobs().cell(key, JobColumn::ActionType) == QStringLiteral("Convert")) {
        ReSetBtnState();
        return;
    }
    CommandRules::jobStarted(commands_);
    applyCommandState();
}

void frmMain::selectLastRow()
{
    if (jobs().count() == 0)
        return;
    // With single selection, setting the current index also selects the row, so the row click
    // below reads its key.
    listviewDownload_->setCurrentIndex(jobs().index(jobs().count() - 1, 0));
    listviewDownload_ItemClick();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listviewDownload_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Records whether the right button was pressed, for the later ItemClick.
            rules_.listMouseDown(static_cast<QMouseEvent*>(event)->button() == Qt::RightButton);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // On release, the row click runs when the list is empty or the point is over a row. It
            // is queued, so it runs after the view has finished handling the release. A release on
            // blank space below existing rows does nothing.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The view selected the row on the press already.
            if (jobs().count() == 0 || listviewDownload_->indexAt(at).isValid())
                QMetaObject::invokeMethod(this, &frmMain::listviewDownload_ItemClick, Qt::QueuedConnection);
        }
    } else if ((watched == lblTitle_ || watched == lblTitle2_) && event->type() == QEvent::MouseButtonPress) {
        // A press on either title label drags the window.
        startSystemMove();
    }
    // Never consumes the event, so the view and labels still handle it.
    return QWidget::eventFilter(watched, event);
}

void frmMain::mousePressEvent(QMouseEvent* event)
{
    // A press on bare surface starts a native window move. Child buttons receive their own
    // presses.
    startSystemMove();
    QWidget::mousePressEvent(event);
}

void frmMain::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Each move reports its coordinates to the rules and re-applies the commands.
    CommandRules::surfaceMoved(commands_, at.x(), at.y());
    applyCommandState();
    QWidget::mouseMoveEvent(event);
}

void frmMain::startSystemMove()
{
    // windowHandle is null until the window has been created.
    if (QWindow* window = windowHandle())
        window->startSystemMove();
}

void frmMain::setSpeedVisible(bool visible)
{
    // as_const keeps the range loop from detaching the shared hash.
    for (PictureButton* button : std::as_const(buttons_)) {
        if (button->tag() == kSpeedTag)
            button->setVisible(visible);
    }
}

// Re-clicking the checked page is a no-op. Otherwise it unchecks Guide and About, shows the list
// and shows the job buttons.
void frmMain::btnDownload_Click()
{
    PictureButton* download = buttons_.value(QStringLiteral("BtnDownload"));
    if (download->isChecked())
        return;
    download->setChecked(true);
    buttons_.value(QStringLiteral("BtnGUIDE"))->setChecked(false);
    buttons_.value(QStringLiteral("BtnAbout"))->setChecked(false);
    guideImage_->hide();
    frameDownload_->show();
    setSpeedVisible(true);
}

// Mirrors btnDownload_Click: shows the guide picture and hides the list and job buttons.
void frmMain::BtnGUIDE_Click()
{
    PictureButton* guide = buttons_.value(QStringLiteral("BtnGUIDE"));
    if (guide->isChecked())
        return;
    guide->setChecked(true);
    guideImage_->show();
    buttons_.value(QStringLiteral("BtnDownload"))->setChecked(false);
    buttons_.value(QStringLiteral("BtnAbout"))->setChecked(false);
    frameDownload_->hide();
    setSpeedVisible(false);
}

void frmMain::btnConvert_Click()
{
    // An empty input file asks for a fresh conversion dialog.
    emit conversionDialogWanted(QString());
}

void frmMain::BtnOptions_Click()
{
    options_.show();
    options_.raise();
    options_.activateWindow();
}

void frmMain::BtnAbout_Click()
{
    shell.openWebAddress(tutorialPage());
}

void frmMain::BtnSites_Click()
{
    shell.openWebAddress(sitesPage());
}

void frmMain::SpeedBtnStart_Click()
{
    const QString key = selectedKey();
    // Refused when nothing is selected or when the row's status shows a percentage.
    if (key.isEmpty() || jobs().status(key).showsPercent())
        return;
    CommandRules::startPressed(commands_);
    applyCommandState();
    queue_.Start(key);
}

void frmMain::SpeedBtnStop_Click()
{
    const QString key = selectedKey();
    // Stop needs a runner on the selected row.
    if (key.isEmpty() || !queue_.runner(key))
        return;
    queue_.Stop(key);
    CommandRules::stopDone(commands_);
    applyCommandState();
}

void frmMain::SpeedBtnDelete_Click()
{
    const QString key = selectedKey();
    if (key.isEmpty())
        return;
    queue_.Delete(key);
    CommandRules::deleteDone(commands_);
    applyCommandState();
}

void frmMain::SpeedBtnLocation_Click()
{
    // With no jobs, opens the download folder itself.
    if (jobs().count() == 0) {
        shell.showInFileManager(DownloadPath);
        return;
    }
    const QString key = selectedKey();
    if (key.isEmpty() || refuseFileElsewhere(key))
        return;
    // Only an existing file is shown; otherwise nothing happens.
    const QString target = JobFiles::fileOf(*jobs().entry(key));
    if (QFileInfo::exists(target))
        shell.showInFileManager(target);
}

bool frmMain::refuseFileElsewhere(const QString& key)
{
    // A row with no Params counts as local.
    const JobParamsPtr params = jobs().entry(key)->Params;
    if (!params || !params->fileElsewhere())
        return false;
    showMessage(QStringLiteral("Tidewatch"),
                QStringLiteral("This file is downloaded by the remote engine, on its own computer: open it there."));
    return true;
}

// Each menu command first applies its own rule to the commands, then runs the matching button
// handler, which does its own checks.
void frmMain::mnuResume_Click()
{
    CommandRules::resumeMenu(commands_);
    applyCommandState();
    SpeedBtnStart_Click();
}

void frmMain::mnuStop_Click()
{
    CommandRules::stopMenu(commands_);
    applyCommandState();
    SpeedBtnStop_Click();
}

void frmMain::mnuDelete_Click()
{
    CommandRules::deleteMenu(commands_);
    applyCommandState();
    SpeedBtnDelete_Click();
}

void frmMain::mnuPlay_Click()
{
    const QString key = selectedKey();
    // Refused with no jobs, with no selection, or when the file is made on another computer.
    if (jobs().count() == 0 || key.isEmpty() || refuseFileElsewhere(key))
        return;
    shell.openFile(JobFiles::fileOf(*jobs().entry(key)));
}

void frmMain::mnuCopyURL_Click()
{
    const QString key = selectedKey();
    if (jobs().count() == 0 || key.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared, then set to the row's URL cell.
    clipboard->clear();
    clipboard->setText(jobs().cell(key, JobColumn::URL));
}

void frmMain::mnuConvert_Click()
{
    const QString key = selectedKey();
    if (key.isEmpty())
        return;
    // The dialog is asked for only when the conversion source file exists.
    const QString file = JobFiles::convertSourceOf(*jobs().entry(key));
    if (QFileInfo::exists(file))
        emit conversionDialogWanted(file);
}

bool frmMain::trayUsable() const
{
    // Usable only while this window's tray icon is enabled (from Form_Load to Form_Unload) and the
    // desktop offers a tray.
    return tray_->Enabled() && TaskBarIcon::available();
}

void frmMain::btnMinimize_Click()
{
    // Without a tray a hidden window could not be brought back: minimise instead.
    if (options_.settings().MinimiseToTray && trayUsable())
        hide();
    else
        showMinimized();
}

void frmMain::btnExit_Click()
{
    // close goes through closeEvent and Form_Unload. Otherwise the window hides to a usable tray
    // or minimises.
    if (!options_.settings().CloseToTray)
        close();
    else if (trayUsable())
        hide();
    else
        showMinimized();
}

// Toggles the minimised flag. A window hidden to the tray also gets the flag cleared and is shown,
// so the toggle never leaves it hidden.
void frmMain::mnuShowHideMainWindow_Click()
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    else
        setWindowState(windowState() | Qt::WindowMinimized);
    if (isHidden()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
}

// Takes the new check mark into the flag, the tray icon and the options, then signals the switch.
void frmMain::mnuEnableSniffer_Click()
{
    // The action has already flipped its check mark.
    bEnableVideoMonitor = menuItem(QStringLiteral("mnuEnableSniffer"))->isChecked();
    setTrayPicture();
    options_.SetEnableVideoMonitor(bEnableVideoMonitor);
    emit videoMonitorSwitched(bEnableVideoMonitor);
}

void frmMain::mnuExit_Click()
{
    // Goes through closeEvent, so the running-jobs question can still keep the program open.
    close();
}

void frmMain::TaskBarIcon1_TrayLeftUp()
{
    // Clears minimised before showing, so a window that was minimised comes back at its normal
    // size.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void frmMain::TaskBarIcon1_TrayRightUp()
{
    // Brings this window forward, then opens the tray menu at the cursor.
    raise();
    activateWindow();
    mnuTray_->popup(QCursor::pos());
}
