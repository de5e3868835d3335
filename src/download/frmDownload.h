#pragma once

#include <QDialog>
#include "jobs/JobEntry.h"

#include <QString>

struct DownloadDialogHost;
class ComboXP;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextEX;
class VellCommonDialog;

// "Creat New Download": proposes a name, a folder and a format for a detected address,
// and on Download submits the user's choices as a new row to the job queue, which runs
// it. The dialog closes then: it never owns a job.
class frmDownload : public QDialog {
    Q_OBJECT
public:
    explicit frmDownload(DownloadDialogHost& host, QWidget* parent = nullptr);
    ~frmDownload() override;

    // The row submitted on Download; empty before.
    QString FileKey;
    // Parked here by the creator until the job starts; empty for HTTP.
    QString RtmpPlayPath;
    // The request headers the job is to send; in memory only.
    JobHeaders RequestHeaders;
    // The dialog's entry among the addresses with an open dialog.
    QString OfferKey;

    // The address; setting it derives the defaults unless restarting or downloading.
    QString url() const;
    void setUrl(const QString& url);
    void setFileSizeText(const QString& text);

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

    DownloadDialogHost& m_host;
};
