#pragma once

#include "download/stream/StreamInfo.h"
#include "jobs/JobEntry.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

struct DownloadDialogHost;
struct OfferedName;
class ComboXP;
class QCheckBox;
class QComboBox;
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
    // The name a browser item's answer or page gives; taken only when the address gives
    // none.
    void proposeName(const OfferedName& offered);
    // Offers a read stream: its name (.mp4), the size estimate, the quality box when
    // there is a choice (highest first and chosen), the note of a live or protected
    // stream. A protected stream cannot be started.
    void setStream(const StreamInfo& info, const QString& pageTitle);
    // The name and extension the dialog proposes now.
    QString proposedFileName() const;

    // Controls, named as the window calls them.
    ComboXP* ComboConvertType = nullptr;
    ComboXP* ComboTargetPath = nullptr;
    QPushButton* BtnBrowse = nullptr;
    TextEX* txtSaveName = nullptr;
    QCheckBox* Check_downloadnow = nullptr;
    QLabel* lblFileSize = nullptr;
    // A stream's quality, shown only with more than one.
    QLabel* lblQuality = nullptr;
    ComboXP* ComboQuality = nullptr;
    // The stream's audio language, shown only with more than one.
    QLabel* lblAudio = nullptr;
    ComboXP* ComboAudio = nullptr;
    // A live or protected stream's note.
    QLabel* lblNote = nullptr;
    QLabel* lblDiskSpace = nullptr;
    // Where the file downloads (this computer or the remote engine), shown when an engine
    // is set; a stream always downloads here and lblLocalOnly says so.
    QLabel* lblWhere = nullptr;
    QComboBox* ComboWhere = nullptr;
    QLabel* lblLocalOnly = nullptr;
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
    void ComboQuality_Change();
    // Fills the audio box for the chosen quality.
    void fillAudio();
    // The chosen audio language; empty for the stream's default.
    QString chosenAudio() const;
    void showWhere();
    void ComboWhere_Change();
    // The job goes to the remote engine.
    bool toEngine() const;

    // The chosen quality's place in the stream's qualities.
    int chosenQuality() const;

    std::optional<StreamInfo> m_stream;
    QStringList m_audioLanguages; // what the audio box lists, in its order
    QString m_pageTitle;
    bool m_addressNamed = false;

    DownloadDialogHost& m_host;
};
