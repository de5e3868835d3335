#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

struct DownloadDialogHost;
struct JobEntry;
class ComboXP;
class DownloadJob;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextEX;
class VellCommonDialog;

// "Creat New Download": proposes a name, a folder and a format for a detected address,
// and on Download adds the job's row and hands it to its DownloadJob. The dialog then
// stays, hidden, as the owner of that job until the job asks to close it. A restart
// instance is made hidden for an existing row and accepts at once.
class frmDownload : public QDialog {
    Q_OBJECT
public:
    explicit frmDownload(DownloadDialogHost& host, QWidget* parent = nullptr);
    ~frmDownload() override;

    // Makes a hidden instance that starts the row's job again under its own name.
    static frmDownload* Restart(DownloadDialogHost& host, const JobEntry& row);

    // Public state.
    QString FileKey;
    bool IsResume = false;
    bool Waitting = false;
    bool IsDownloading() const;
    bool IsConvertting() const;
    // Parked here by the creator until the job starts; empty for HTTP.
    QString RtmpPlayPath;
    // The dialog's entry among the addresses with an open dialog.
    QString OfferKey;

    // The address; setting it derives the defaults unless restarting or downloading.
    QString url() const;
    void setUrl(const QString& url);
    void setFileSizeText(const QString& text);

    DownloadJob* job() const;

    // Controls, named as the window calls them.
    ComboXP* ComboConvertType = nullptr;
    ComboXP* ComboTargetPath = nullptr;
    QPushButton* BtnBrowse = nullptr;
    TextEX* txtSaveName = nullptr;
    QCheckBox* Check_downloadnow = nullptr;
    QLabel* lblFileSize = nullptr;
    QLabel* lblDiskSpace = nullptr;
    QPushButton* CmdStartDownload = nullptr;
    QPushButton* CmdCancelDownload = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* lblURL = nullptr;
    VellCommonDialog* ComDlg1 = nullptr;

public slots:
    void CmdStartDownload_Click();
    void CmdCancelDownload_Click();
    void BtnBrowse_Click();

protected:
    void reject() override; // Esc cancels
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void lblURL_Change();
    void ComboTargetPath_Change();
    void ComboConvertType_Change();
    void fillFormats(bool audio);
    void shareTargetFolders();
    QString writeNewRow(const QString& jobFolder, const QString& jobFileName);

    DownloadDialogHost& m_host;
    QPointer<DownloadJob> m_job;
};
