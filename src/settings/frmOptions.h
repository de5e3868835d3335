#pragma once

#include "platform/ProgramFolder.h"
#include "settings/AppSettings.h"
#include "settings/cInifile.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QLabel;
class QTabWidget;
class RemoteEngine;

// The options window. Created once at start-up, hidden when not shown, and kept until the
// program ends: its controls are the live settings, an edit is seen by every reader at once
// and Cancel does not undo it. Other parts read them through settings() and the accessors.
class frmOptions : public QDialog {
    Q_OBJECT

public:
    // The window reads and writes "setting.ini" in the settings folder of the program in
    // `programFolder` (SettingsFolder): that folder itself when this user may write it.
    explicit frmOptions(const QString& programFolder = ProgramFolder::path(), QWidget* parent = nullptr);

    // Reads "setting.ini" into the controls and runs the day counter; a settings folder
    // apart from the program folder first gets the shipped file when it has none. A missing file is
    // reported ("missed Setting file!") and leaves the created values; returns false then.
    bool Form_Load(const QDate& today = QDate::currentDate());

    // The live values, DefaultLocation expanded.
    AppSettings settings() const;
    int AllowedProcess() const { return settings().AllowedProcess(); }
    QString RunDay() const { return m_runDay; }
    qint32 RunDays() const { return m_runDays; }
    // Whether the automatic update check is due today.
    bool NeedCheckUpdate() const;

    // The INI object on "setting.ini", shared with the new-download dialog.
    cInifile& mINI() { return m_ini; }
    bool DownloadImmediately() { return SettingsStore::readDownloadImmediately(m_ini); }
    bool SetDownloadImmediately(bool on) { return SettingsStore::writeDownloadImmediately(m_ini, on); }
    // The site words of the Monitor page as "Sites" of section "Monitor" holds them: "*" for
    // all sites, empty when the build's site list holds.
    QString Sites() const;

    // The remote engine's token as the Remote page holds it (kept in remote-token, not in
    // setting.ini).
    QString remoteToken() const;

    // The tray's engine switch: sets the engine box without counting as an edit to apply.
    void SetEnableVideoMonitor(bool on);

    // The program folder the window reads and writes in, with a trailing separator.
    QString programFolder() const { return m_programFolder; }
    // Where "setting.ini" is read and written, with a trailing separator.
    QString settingsFolder() const { return m_settingsFolder; }

signals:
    // After every successful Apply (and OK): the main window puts the settings into effect.
    void settingsApplied();
    // "Check for update" was pressed; the update check answers it.
    void checkForUpdateClicked();

public slots:
    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdReset_Click(int index);
    void btnBrowserForFolder_Click();
    // Asks the engine on the Remote page for its version and shows the answer.
    void cmdTestConnection_Click();

protected:
    void reject() override; // Esc and the window's close button act as Cancel
    void showEvent(QShowEvent* event) override;

private:
    enum Page { GeneralPage = 0, MonitorPage, DownloadPage, RemotePage };

    QWidget* buildGeneralPage();
    QWidget* buildMonitorPage();
    QWidget* buildDownloadPage();
    QWidget* buildRemotePage();
    QPushButton* buildResetButton(int index);
    void connectEdits();
    void showControls(const AppSettings& values, int page);
    void nextTab();
    void setApplyEnabled(bool on);

    void txtFileSize_Change();
    void txtDownloadPath_Change();
    void showSites(const QString& sites);

    QString m_programFolder;
    QString m_settingsFolder;
    cInifile m_ini;
    QString m_runDay;
    qint32 m_runDays = 0;
    int m_stallSeconds = AppSettings{}.StallSeconds;
    bool m_placed = false;

    QTabWidget* tbsOptions = nullptr;
    QCheckBox* chkEnableEngine = nullptr;
    QCheckBox* chkStartStartUp = nullptr;
    QCheckBox* chkMinimizetoTray = nullptr;
    QCheckBox* chkClosetoTray = nullptr;
    QComboBox* cboUpdate = nullptr;
    QPlainTextEdit* txtFileTypes = nullptr;
    QCheckBox* Check_adfilter = nullptr;
    QLineEdit* txtFileSize = nullptr;
    QCheckBox* chkAllSites = nullptr;
    QLineEdit* txtSites = nullptr;
    QLineEdit* txtDownloadPath = nullptr;
    QComboBox* cboFileExistedAction = nullptr;
    QCheckBox* chkDeleteOriginalFile = nullptr;
    QCheckBox* chkKeepJobList = nullptr;
    QCheckBox* chkNotifyFinished = nullptr;
    QComboBox* cboJobs = nullptr;
    QComboBox* cboConnections = nullptr;
    QLineEdit* txtRemoteAddress = nullptr;
    QLineEdit* txtRemoteToken = nullptr;
    QCheckBox* chkRemoteByDefault = nullptr;
    QPushButton* cmdTestConnection = nullptr;
    QLabel* lblRemoteTest = nullptr;
    RemoteEngine* m_engineTest = nullptr;
    QPushButton* cmdApply = nullptr;
};
