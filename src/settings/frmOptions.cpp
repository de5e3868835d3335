/*
 * Shows the program's settings on four tab pages (General, Monitor, Download, Remote), fills them
 * from the settings file on Form_Load and writes them back on Apply or OK. Data flows one way on
 * load and back on apply: SettingsStore reads an AppSettings from m_ini, showControls pushes it
 * into the widgets, settings() and Sites() read the widgets again, and cmdApply_Click writes them
 * before the remote token. m_runDay, m_runDays and m_stallSeconds have no control, so they are
 * kept from Form_Load and handed back through settings(). Every control's change signal enables
 * Apply, so Form_Load and SetEnableVideoMonitor turn Apply off again after their own updates. The
 * constructor must run Form_Load's counterpart only after the pages exist, since connectEdits and
 * showControls reach into their widgets.
 */
#include "settings/frmOptions.h"

#include "remote/EngineCall.h"
#include "remote/RemoteEngine.h"
#include "remote/RemoteToken.h"
#include "settings/DayCounter.h"
#include "settings/DownloadLocation.h"
#include "settings/EditRules.h"
#include "settings/SettingsFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonObject>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The starting text of the minimum-seconds box and also what txtFileSize_Change puts back when an
// edit is rejected.
const QString MinSecondsDefault = QString::number(AppSettings::defaults().MinSeconds);

// What the file-types box holds before any file is read: the detection rules' own list,
// broken over two lines.
QString createdFileTypes()
{
    return QStringLiteral(".flv;.f4v;.iflv;.wmv;.asf;.3gp;.3g2;.mp4;.m4v;.rm;.rmvb;.mov;.avi;.\n"
                          "mpg;.mpeg;.mp3;.wma;.mp3;.wav;\n");
}

// Makes a check box with no parent; it is owned by whatever widget the layout that takes it
// belongs to. The object name lets it be found with findChild.
QCheckBox* checkBox(const QString& name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// Adding items to an empty combo box makes the first one current; callers then move it to their
// default.
QComboBox* list(const QString& name, const QStringList& items)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

} // namespace

// The window is a tool window with only a title and a close button; m_settingsFolder is the
// program folder when this user may write it, else the per-user folder under the config home.
frmOptions::frmOptions(const QString& programFolder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_programFolder(ProgramFolder::withTrailingSeparator(programFolder))
    , m_settingsFolder(SettingsFolder::forProgram(m_programFolder, SettingsFolder::configHome()))
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    setModal(false);

    // Every read and write of settings in this dialog goes through this one file.
    m_ini.setPath(SettingsStore::filePath(m_settingsFolder));

    // GeneralPage, MonitorPage, DownloadPage and RemotePage are used as tab indexes, so the pages
    // are added in that order, and each tooltip is set only after its tab has been added.
    tbsOptions = new QTabWidget;
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions->addTab(buildGeneralPage(), QStringLiteral("General"));
    tbsOptions->addTab(buildMonitorPage(), QStringLiteral("Monitor"));
    tbsOptions->addTab(buildDownloadPage(), QStringLiteral("Download"));
    tbsOptions->setTabToolTip(GeneralPage, QStringLiteral("Set Options for General"));
    tbsOptions->setTabToolTip(MonitorPage, QStringLiteral("Set Options for Video Monitor"));
    tbsOptions->addTab(buildRemotePage(), QStringLiteral("Remote"));
    tbsOptions->setTabToolTip(DownloadPage, QStringLiteral("Set Options for Download"));
    tbsOptions->setTabToolTip(RemotePage, QStringLiteral("Set the aria2 engine that downloads for this computer"));

    auto* cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdCancel = new QPushButton(QStringLiteral("Cancel"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply = new QPushButton(QStringLiteral("Apply"));
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    // With no button auto-default, pressing Enter in a text box does not press OK, Cancel or
    // Apply.
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply})
        b->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions);
    layout->addLayout(buttons);

    // Anywhere in the window, not only on the tab strip; wraps from the last tab.
    auto* nextTabKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTabKey, &QShortcut::activated, this, &frmOptions::nextTab);

    // Done last, after every page has set its starting values, so that those values do not count
    // as edits.
    connectEdits();
    // The window takes its layout's size but never less than 428 by 430, and the user cannot
    // resize it.
    setFixedSize(sizeHint().expandedTo(QSize(428, 430)));
}

// The index is captured by value, so each page's button restores only that page; the Remote page
// gets none.
QPushButton* frmOptions::buildResetButton(int index)
{
    auto* button = new QPushButton(QStringLiteral("Restore default settings"));
    button->setObjectName(QStringLiteral("cmdReset%1").arg(index));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, index] { cmdReset_Click(index); });
    return button;
}

QWidget* frmOptions::buildGeneralPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picOptions0"));
    // These starting states only show until Form_Load replaces them with stored values.
    chkEnableEngine = checkBox(QStringLiteral("chkEnableEngine"), QStringLiteral("Enable video monitor engine"), true);
    chkStartStartUp = checkBox(QStringLiteral("chkStartStartUp"), QStringLiteral("Start on system statup"), false);
    chkMinimizetoTray = checkBox(QStringLiteral("chkMinimizetoTray"), QStringLiteral("Minimise to system tray"), false);
    chkClosetoTray = checkBox(QStringLiteral("chkClosetoTray"), QStringLiteral("Close to system tray"), false);

    auto* cmdCheckNow = new QPushButton(QStringLiteral("Check for update"));
    cmdCheckNow->setObjectName(QStringLiteral("cmdCheckNow"));
    cmdCheckNow->setAutoDefault(false);
    connect(cmdCheckNow, &QPushButton::clicked, this, &frmOptions::checkForUpdateClicked);

    // The schedule is kept but not offered on the page.
    auto* lblUpdate = new QLabel(QStringLiteral("Check for update automatically"));
    lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    lblUpdate->hide();
    // The item's position is the stored UpdateInterval value: index 0 is "Never", index 2 is
    // "2Weeks".
    cboUpdate = list(QStringLiteral("cboUpdate"),
                     {QStringLiteral("Never"), QStringLiteral("1Week"), QStringLiteral("2Weeks"),
                      QStringLiteral("1Month"), QStringLiteral("3Month")});
    cboUpdate->setCurrentIndex(AppSettings::defaults().UpdateInterval);
    cboUpdate->hide();

    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(cmdCheckNow);
    checkRow->addWidget(lblUpdate);
    checkRow->addWidget(cboUpdate);
    checkRow->addStretch();

    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    resetRow->addWidget(buildResetButton(GeneralPage));

    auto* layout = new QVBoxLayout(page);
    // The four general options stack in this order, above the update row and with the reset button
    // pushed to the bottom by the stretch.
    for (QCheckBox* box : {chkEnableEngine, chkStartStartUp, chkMinimizetoTray, chkClosetoTray})
        layout->addWidget(box);
    layout->addSpacing(12);
    layout->addLayout(checkRow);
    layout->addStretch();
    layout->addLayout(resetRow);
    return page;
}

QWidget* frmOptions::buildMonitorPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picOptions1"));

    auto* typesFrame = new QGroupBox(QStringLiteral("Monitor the following file types: "));
    // Filled with the rule list so the page is not empty before Form_Load sets the stored types.
    txtFileTypes = new QPlainTextEdit(createdFileTypes());
    txtFileTypes->setObjectName(QStringLiteral("txtFileTypes"));
    txtFileTypes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtFileTypes->setTabChangesFocus(true);
    // The box takes what the page leaves, so that the window keeps its designed size.
    txtFileTypes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    auto* typesLayout = new QVBoxLayout(typesFrame);
    typesLayout->addWidget(txtFileTypes, 1);
    typesLayout->addWidget(new QLabel(QStringLiteral("(separaate file types with semicolon)")));

    // Kept from the window's design; nothing reads these boxes.
    auto* browsersFrame = new QGroupBox(QStringLiteral("Monitor the following Browsers:"));
    auto* browsersLayout = new QVBoxLayout(browsersFrame);
    for (const char* name : {"Internet Explore", "Firefox", "Chrome", "Opera", "Maxthon", "Netscape"})
        browsersLayout->addWidget(new QCheckBox(QString::fromLatin1(name)));
    for (QCheckBox* box : browsersFrame->findChildren<QCheckBox*>())
        box->setChecked(true);
    browsersFrame->hide();

    // Which sites are watched, on both the capture and the browser path.
    auto* sitesFrame = new QGroupBox(QStringLiteral("Monitor these sites:"));
    chkAllSites = checkBox(QStringLiteral("chkAllSites"), QStringLiteral("All sites"), false);
    txtSites = new QLineEdit;
    txtSites->setObjectName(QStringLiteral("txtSites"));
    // The placeholder comes from a build-time macro and shows only while the box is empty.
    txtSites->setPlaceholderText(QStringLiteral(TIDEWATCH_EDITION_SITES));
    auto* sitesLayout = new QVBoxLayout(sitesFrame);
    auto* wordsRow = new QHBoxLayout;
    wordsRow->addWidget(chkAllSites);
    wordsRow->addWidget(txtSites, 1);
    sitesLayout->addLayout(wordsRow);
    sitesLayout->addWidget(new QLabel(QStringLiteral("(site words, separated with commas)")));

    Check_adfilter = checkBox(QStringLiteral("Check_adfilter"), QStringLiteral("Enable Advertising Filter"), true);
    // Holds a number of seconds, not a size; connectEdits greys it out whenever the advertising
    // filter is off.
    txtFileSize = new QLineEdit(MinSecondsDefault);
    txtFileSize->setObjectName(QStringLiteral("txtFileSize"));
    // Wide enough for five digits plus a margin for the frame.
    txtFileSize->setFixedWidth(txtFileSize->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Do not monitor the video which less than ")));
    sizeRow->addWidget(txtFileSize);
    sizeRow->addWidget(new QLabel(QStringLiteral("seconds.")));
    sizeRow->addStretch();

    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    resetRow->addWidget(buildResetButton(MonitorPage));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(typesFrame, 1);
    layout->addWidget(sitesFrame);
    layout->addWidget(browsersFrame);
    layout->addWidget(Check_adfilter);
    layout->addLayout(sizeRow);
    layout->addLayout(resetRow);
    return page;
}

QWidget* frmOptions::buildDownloadPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picOptions2"));

    auto* pathFrame = new QGroupBox(QStringLiteral("Default locationg of downloaded files"));
    // Starts on the default download text expanded against the program folder and home drive, the
    // same expansion txtDownloadPath_Change applies to typed text.
    txtDownloadPath = new QLineEdit(DownloadLocation::expand(DownloadLocation::defaultText(), m_programFolder,
                                                             DownloadLocation::homeDrive()));
    txtDownloadPath->setObjectName(QStringLiteral("txtDownloadPath"));
    auto* btnBrowserForFolder = new QPushButton(QStringLiteral("Browse..."));
    btnBrowserForFolder->setObjectName(QStringLiteral("btnBrowserForFolder"));
    btnBrowserForFolder->setAutoDefault(false);
    connect(btnBrowserForFolder, &QPushButton::clicked, this, &frmOptions::btnBrowserForFolder_Click);
    auto* pathLayout = new QHBoxLayout(pathFrame);
    pathLayout->addWidget(txtDownloadPath, 1);
    pathLayout->addWidget(btnBrowserForFolder);

    // The item's position is the stored FileExistsAction: 0 renames, 1 overwrites.
    cboFileExistedAction = list(QStringLiteral("cboFileExistedAction"),
                                {QStringLiteral("Rename"), QStringLiteral("Overwrite")});
    cboFileExistedAction->setCurrentIndex(AppSettings::defaults().FileExistsAction);
    auto* existsRow = new QHBoxLayout;
    existsRow->addWidget(new QLabel(QStringLiteral("If the file already exists:")));
    existsRow->addWidget(cboFileExistedAction);
    existsRow->addStretch();

    chkDeleteOriginalFile = checkBox(QStringLiteral("chkDeleteOriginalFile"),
                                     QStringLiteral("Delete the original downloaded files after conversion is finish"),
                                     false);

    chkKeepJobList = checkBox(QStringLiteral("chkKeepJobList"), QStringLiteral("Keep the job list between runs"), false);
    chkNotifyFinished = checkBox(QStringLiteral("chkNotifyFinished"),
                                 QStringLiteral("Tell the desktop when a job finishes"), true);

    // The items "1" to "20"; an item's index is its count minus one, so index 4 means 5 jobs.
    QStringList counts;
    for (int n = 1; n <= 20; ++n)
        counts << QString::number(n);
    cboJobs = list(QStringLiteral("cboJobs"), counts);
    // Starts on the default rather than on no choice, which would stop every job.
    cboJobs->setCurrentIndex(AppSettings::defaults().MaxJobs - 1);
    auto* jobsRow = new QHBoxLayout;
    jobsRow->addWidget(new QLabel(QStringLiteral("Max simultaneous jobs:  ")));
    jobsRow->addWidget(cboJobs);
    jobsRow->addStretch();

    // Only the first 16 counts, so connections range from 1 to 16.
    cboConnections = list(QStringLiteral("cboConnections"), counts.mid(0, 16));
    cboConnections->setCurrentIndex(AppSettings::defaults().ConnectionsPerDownload - 1);
    auto* connectionsRow = new QHBoxLayout;
    connectionsRow->addWidget(new QLabel(QStringLiteral("Connections per download:  ")));
    connectionsRow->addWidget(cboConnections);
    connectionsRow->addStretch();

    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    resetRow->addWidget(buildResetButton(DownloadPage));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pathFrame);
    layout->addLayout(existsRow);
    layout->addWidget(chkDeleteOriginalFile);
    layout->addLayout(jobsRow);
    layout->addLayout(connectionsRow);
    layout->addWidget(chkKeepJobList);
    layout->addWidget(chkNotifyFinished);
    layout->addStretch();
    layout->addLayout(resetRow);
    return page;
}

QWidget* frmOptions::buildRemotePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picOptionsRemote"));
    txtRemoteAddress = new QLineEdit;
    txtRemoteAddress->setObjectName(QStringLiteral("txtRemoteAddress"));
    txtRemoteAddress->setPlaceholderText(QStringLiteral("http://nas.local:6800/jsonrpc"));
    txtRemoteToken = new QLineEdit;
    txtRemoteToken->setObjectName(QStringLiteral("txtRemoteToken"));
    // The token is hidden while typed; it is read and written through RemoteToken, not the
    // settings file.
    txtRemoteToken->setEchoMode(QLineEdit::Password);
    chkRemoteByDefault = checkBox(QStringLiteral("chkRemoteByDefault"),
                                  QStringLiteral("Use by default for file downloads"), false);
    cmdTestConnection = new QPushButton(QStringLiteral("Test connection"));
    cmdTestConnection->setObjectName(QStringLiteral("cmdTestConnection"));
    cmdTestConnection->setAutoDefault(false);
    connect(cmdTestConnection, &QPushButton::clicked, this, &frmOptions::cmdTestConnection_Click);
    lblRemoteTest = new QLabel;
    lblRemoteTest->setObjectName(QStringLiteral("lblRemoteTest"));
    lblRemoteTest->setWordWrap(true);
    // Owned by the dialog and used only by the test button; it does not change the engine the
    // program downloads with.
    m_engineTest = new RemoteEngine(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("JSON-RPC address:"), txtRemoteAddress);
    form->addRow(QStringLiteral("Secret token:"), txtRemoteToken);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(cmdTestConnection);
    testRow->addWidget(lblRemoteTest, 1);

    auto* layout = new QVBoxLayout(page);
    // Wrapped, so the page keeps the window at its size.
    auto* about = new QLabel(QStringLiteral("An aria2 engine started with --enable-rpc can download files for "
                                            "this computer. Streams are always downloaded here."));
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addWidget(chkRemoteByDefault);
    layout->addLayout(testRow);
    layout->addStretch();
    return page;
}

// Wires every control to enable Apply on change, except the seconds and path boxes, whose handlers
// check or rewrite the text first.
void frmOptions::connectEdits()
{
    const auto edited = [this] { setApplyEnabled(true); };
    for (QCheckBox* box : {chkEnableEngine, chkStartStartUp, chkMinimizetoTray, chkClosetoTray,
                           Check_adfilter, chkDeleteOriginalFile, chkAllSites, chkKeepJobList,
                           chkNotifyFinished})
        connect(box, &QCheckBox::toggled, this, edited);
    connect(txtSites, &QLineEdit::textChanged, this, edited);
    for (QLineEdit* box : {txtRemoteAddress, txtRemoteToken})
        connect(box, &QLineEdit::textChanged, this, edited);
    connect(chkRemoteByDefault, &QCheckBox::toggled, this, edited);
    // Ticking "All sites" only greys the words box; its text stays, though Sites() ignores it
    // while the box is ticked.
    connect(chkAllSites, &QCheckBox::toggled, txtSites, [this](bool all) { txtSites->setEnabled(!all); });
    for (QComboBox* box : {cboUpdate, cboFileExistedAction, cboJobs, cboConnections})
        connect(box, &QComboBox::currentIndexChanged, this, edited);
    connect(txtFileTypes, &QPlainTextEdit::textChanged, this, edited);
    connect(txtFileSize, &QLineEdit::textChanged, this, &frmOptions::txtFileSize_Change);
    connect(txtDownloadPath, &QLineEdit::textChanged, this, &frmOptions::txtDownloadPath_Change);
    // Fires only on a change, so the seconds box starts enabled because the filter box starts
    // ticked.
    connect(Check_adfilter, &QCheckBox::toggled, txtFileSize, &QWidget::setEnabled);
}

void frmOptions::setApplyEnabled(bool on)
{
    cmdApply->setEnabled(on);
}

// setText emits textChanged again, so a rejected edit comes back here with the default text
// instead of enabling Apply itself.
void frmOptions::txtFileSize_Change()
{
    if (!EditRules::acceptsMinSeconds(txtFileSize->text())) {
        txtFileSize->setText(MinSecondsDefault);
        return;
    }
    setApplyEnabled(true);
}

// When expansion changes the text, setText calls this method again with the expanded text; Apply
// is enabled only on the pass where expansion leaves the text as it is.
void frmOptions::txtDownloadPath_Change()
{
    const QString text = txtDownloadPath->text();
    const QString expanded = DownloadLocation::expand(text, m_programFolder, DownloadLocation::homeDrive());
    if (expanded != text) {
        txtDownloadPath->setText(expanded);
        return;
    }
    setApplyEnabled(true);
}

void frmOptions::nextTab()
{
    // Wraps with the modulo: with four tabs, from index 3 it goes to (3 + 1) % 4 = 0.
    tbsOptions->setCurrentIndex((tbsOptions->currentIndex() + 1) % tbsOptions->count());
}

// A negative page fills every page; a page index fills only that page, as a reset button does. The
// Remote fields are filled only for all pages, and the token never here.
void frmOptions::showControls(const AppSettings& values, int page)
{
    if (page < 0 || page == GeneralPage) {
        chkEnableEngine->setChecked(values.EnableVideoMonitor);
        chkStartStartUp->setChecked(values.StartOnStartup);
        chkMinimizetoTray->setChecked(values.MinimiseToTray);
        chkClosetoTray->setChecked(values.CloseToTray);
        cboUpdate->setCurrentIndex(values.UpdateInterval);
    }
    if (page < 0 || page == MonitorPage) {
        txtFileTypes->setPlainText(values.MonitorFileTypes);
        txtFileSize->setText(QString::number(values.MinSeconds));
        Check_adfilter->setChecked(values.AdFilter);
        // Clears the sites, which unticks "All sites"; Form_Load shows the stored sites right
        // after this.
        showSites(QString());
    }
    if (page < 0 || page == DownloadPage) {
        txtDownloadPath->setText(values.DefaultLocation);
        cboFileExistedAction->setCurrentIndex(values.FileExistsAction);
        chkDeleteOriginalFile->setChecked(values.DeleteOriginal);
        // Combo indexes are counts minus one, so a MaxJobs of 3 selects index 2.
        cboJobs->setCurrentIndex(values.MaxJobs - 1);
        cboConnections->setCurrentIndex(values.ConnectionsPerDownload - 1);
        chkKeepJobList->setChecked(values.KeepJobList);
        chkNotifyFinished->setChecked(values.NotifyFinished);
    }
    if (page < 0) {
        txtRemoteAddress->setText(values.RemoteAddress);
        chkRemoteByDefault->setChecked(values.RemoteByDefault);
    }
}

// Returns false, after an error box and with the dialog hidden, when no settings file is found; a
// caller should show the dialog only on true.
bool frmOptions::Form_Load(const QDate& today)
{
    // Only the per-user folder is laid from the shipped file; a writable program folder already
    // holds its own.
    if (m_settingsFolder != m_programFolder)
        SettingsFolder::layShippedSettings(m_programFolder, m_settingsFolder);
    if (!QFileInfo(m_ini.Path()).isFile()) {
        QMessageBox::critical(this, QStringLiteral("Tidewatch"), QStringLiteral("missed Setting file!"));
        hide();
        return false;
    }
    const AppSettings stored = SettingsStore::read(m_ini, m_programFolder, DownloadLocation::homeDrive());
    // Updates the run-day counting for today in the same file; its counts are kept for settings()
    // and NeedCheckUpdate.
    const DayCounter::Count count = DayCounter::run(m_ini, today);
    m_runDay = count.RunDay;
    m_runDays = count.RunDays;
    m_stallSeconds = stored.StallSeconds;
    showControls(stored, -1);
    // Must follow showControls, whose call with -1 clears the sites box.
    showSites(SettingsStore::readSites(m_ini));
    txtRemoteToken->setText(RemoteToken::read(m_settingsFolder));
    // Last, because filling the controls above fired their change signals and enabled Apply.
    setApplyEnabled(false);
    return true;
}

// Reads every control into a fresh AppSettings; the three values without a control come from the
// members set by Form_Load.
AppSettings frmOptions::settings() const
{
    AppSettings s;
    s.EnableVideoMonitor = chkEnableEngine->isChecked();
    s.StartOnStartup = chkStartStartUp->isChecked();
    s.MinimiseToTray = chkMinimizetoTray->isChecked();
    s.CloseToTray = chkClosetoTray->isChecked();
    s.UpdateInterval = cboUpdate->currentIndex();
    s.RunDay = m_runDay;
    s.RunDays = m_runDays;
    s.AdFilter = Check_adfilter->isChecked();
    // A lenient read, so text the seconds box let through still becomes a number.
    s.MinSeconds = int(EditRules::lenientNumber(txtFileSize->text()));
    s.MonitorFileTypes = txtFileTypes->toPlainText();
    s.DefaultLocation = txtDownloadPath->text();
    s.FileExistsAction = cboFileExistedAction->currentIndex();
    s.DeleteOriginal = chkDeleteOriginalFile->isChecked();
    // Back from index to count: index 4 becomes 5 jobs, index 0 becomes 1 connection.
    s.MaxJobs = cboJobs->currentIndex() + 1;
    s.ConnectionsPerDownload = cboConnections->currentIndex() + 1;
    s.StallSeconds = m_stallSeconds;
    s.KeepJobList = chkKeepJobList->isChecked();
    s.NotifyFinished = chkNotifyFinished->isChecked();
    s.RemoteAddress = txtRemoteAddress->text().trimmed();
    s.RemoteByDefault = chkRemoteByDefault->isChecked();
    return s;
}

// "*" is the stored form of all sites; any other text, including an empty one, goes into the words
// box with "All sites" unticked.
void frmOptions::showSites(const QString& sites)
{
    const bool all = sites == QStringLiteral("*");
    chkAllSites->setChecked(all);
    txtSites->setText(all ? QString() : sites);
}

// Rebuilds the words in one form: "news , ,video," splits into "news ", " " and "video", trims to
// "news", "" and "video", and joins as "news, video".
QString frmOptions::Sites() const
{
    if (chkAllSites->isChecked())
        return QStringLiteral("*");
    QStringList words = txtSites->text().split(u',', Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.trimmed();
    words.removeAll(QString());
    return words.join(QStringLiteral(", "));
}

// Decided from the hidden schedule box and the run days counted at Form_Load.
bool frmOptions::NeedCheckUpdate() const
{
    return DayCounter::NeedCheckUpdate(cboUpdate->currentIndex(), m_runDays);
}

// For a change made outside the dialog; the toggled signal enables Apply, so it is turned off
// again because nothing is left to write.
void frmOptions::SetEnableVideoMonitor(bool on)
{
    chkEnableEngine->setChecked(on);
    setApplyEnabled(false);
}

// Puts only that page's defaults in the controls and enables Apply; nothing is written until Apply
// or OK.
void frmOptions::cmdReset_Click(int index)
{
    showControls(AppSettings::defaults(), index);
    setApplyEnabled(true);
}

// The dialog opens at the current path; an empty answer means it was cancelled and the path stays.
void frmOptions::btnBrowserForFolder_Click()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for Folder"),
                                                             txtDownloadPath->text())
                               .trimmed();
    if (!folder.isEmpty())
        txtDownloadPath->setText(DownloadLocation::folderText(folder));
}

QString frmOptions::remoteToken() const
{
    return txtRemoteToken->text().trimmed();
}

// Checks the address first and shows its error in the label without calling the engine. The answer
// is handled with the label as context, so it is dropped if the label is gone.
void frmOptions::cmdTestConnection_Click()
{
    const EngineAddress address = EngineAddress::check(txtRemoteAddress->text());
    if (!address.isValid()) {
        lblRemoteTest->setText(address.error);
        return;
    }
    m_engineTest->setAddress(address);
    m_engineTest->setToken(remoteToken());
    lblRemoteTest->setText(QStringLiteral("Asking the engine..."));
    EngineCall* call = m_engineTest->call(QStringLiteral("aria2.getVersion"));
    connect(call, &EngineCall::answered, lblRemoteTest, [this](const EngineAnswer& answer) {
        // Cut to 40 characters so a long answer cannot stretch the label.
        const QString version = answer.result.toObject().value(QStringLiteral("version")).toString().left(40);
        // Three outcomes: a result with a version, a result without one, or a failure whose reason
        // is shown.
        if (answer.kind == EngineAnswer::Kind::Result && !version.isEmpty())
            lblRemoteTest->setText(QStringLiteral("Connected: aria2 %1").arg(version));
        else if (answer.kind == EngineAnswer::Kind::Result)
            lblRemoteTest->setText(QStringLiteral("The engine answered without a version"));
        else
            lblRemoteTest->setText(answer.reason());
    });
}

// An empty address is allowed; any other must pass the address check before anything is written.
void frmOptions::cmdApply_Click()
{
    const QString address = txtRemoteAddress->text().trimmed();
    if (!address.isEmpty()) {
        if (const EngineAddress checked = EngineAddress::check(address); !checked.isValid()) {
            QMessageBox::critical(this, QStringLiteral("Error"), checked.error);
            return;
        }
    }
    // Holds a message once a step fails; the sites and then the token are written only while no
    // step has failed.
    auto failure = SettingsStore::write(m_ini, settings(), m_programFolder);
    if (!failure && !SettingsStore::writeEntry(m_ini, SettingKeys::Monitor, SettingKeys::Sites, Sites()))
        failure = m_ini.LastError();
    if (!failure)
        failure = RemoteToken::write(m_settingsFolder, remoteToken());
    // On failure the error is shown and Apply stays enabled, so the user can try again.
    if (failure) {
        QMessageBox::critical(this, QStringLiteral("Error"), *failure);
        return;
    }
    setApplyEnabled(false);
    emit settingsApplied();
}

// Hides the dialog after Apply whether or not the write succeeded; a failed write has already
// shown its error box.
void frmOptions::cmdOK_Click()
{
    cmdApply_Click();
    hide();
}

// Hides without putting stored values back; unapplied edits stay in the controls until the next
// Form_Load.
void frmOptions::cmdCancel_Click()
{
    setApplyEnabled(false);
    hide();
}

// Escape and the close button come here; the dialog is hidden like Cancel instead of being closed
// through QDialog's own reject.
void frmOptions::reject()
{
    cmdCancel_Click();
    // QDialog's own bookkeeping for a dialog that was ended.
    setResult(QDialog::Rejected);
}

// Centres the window on its screen on the first show only; later shows keep wherever the user
// moved it.
void frmOptions::showEvent(QShowEvent* event)
{
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}
