#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class PictureButton;
class QLabel;
class UpdateTransfer;
class VellCommonDialog;
class VellProgressBar;

// The update wizard: offers the published version, saves the installer where the user
// chooses, and starts it once it is complete and vouched for by the update file.
class frmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit frmUpdate(QWidget* parent = nullptr);

    // The installer's address and digest, the path it is saved to, the program folder.
    QString strURL;
    QString strSha256;
    QString strFileName;
    QString appPath;

    // Appends the versions to their labels and shows the description.
    void setVersions(const QString& currentVersion, const QString& newVersion, const QString& description);

    // What happens once the download is complete: showing a file in its folder, and
    // ending the program. Tests put in their own.
    std::function<void(const QString& file)> showInFolder;
    std::function<void()> endProgram;

    void btnDownload_Click();
    void btnRemind_Click();
    void DownloaderIII1_DownloadProgress(int percent);
    void DownloaderIII1_DownloadComplete();
    void DownloaderIII1_DownloadError(const QString& why);

signals:
    // The wizard was cancelled or closed: the main window is to be shown.
    void showMainWindow();

public slots:
    void reject() override; // Esc acts as Cancel

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setButtonsEnabled(bool on);
    void install();

    QLabel* lblTip2 = nullptr;
    QLabel* lblTip1 = nullptr;
    QLabel* lblCurrentVersion = nullptr;
    QLabel* lblNewVersion = nullptr;
    QLabel* lblDescription = nullptr;
    VellProgressBar* VellProgressBar1 = nullptr;
    PictureButton* btnDownload = nullptr;
    PictureButton* btnRemind = nullptr;
    UpdateTransfer* DownloaderIII1 = nullptr;
    VellCommonDialog* VellCommonDialog1 = nullptr;
    bool m_mainWindowShown = false;
};
