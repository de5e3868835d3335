#include "update/frmUpdate.h"

#include "platform/ProgramFolder.h"
#include "platform/ShellOpen.h"
#include "platform/WindowHelpers.h"
#include "update/DownloadFile.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateTransfer.h"
#include "widgets/MsgBoxEx.h"
#include "widgets/PictureButton.h"
#include "widgets/VellCommonDialog.h"
#include "widgets/VellProgressBar.h"
#include "widgets/WidgetTheme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

frmUpdate::frmUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , showInFolder(&ShowInFileManager)
    , endProgram([] { QCoreApplication::exit(0); })
{
    setObjectName(QStringLiteral("frmUpdate"));
    setModal(false);

    lblTip2 = new QLabel(QStringLiteral("Tidewatch Update Wizard"), this);
    lblTip2->setObjectName(QStringLiteral("lblTip2"));
    QFont heading = lblTip2->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    lblTip2->setFont(heading);
    lblTip1 = new QLabel(QStringLiteral("Find new version. Would you like to download now?"), this);
    lblTip1->setObjectName(QStringLiteral("lblTip1"));
    lblTip1->setWordWrap(true);
    lblCurrentVersion = new QLabel(QStringLiteral("Current version:"), this);
    lblCurrentVersion->setObjectName(QStringLiteral("lblCurrentVersion"));
    lblNewVersion = new QLabel(QStringLiteral("New version:"), this);
    lblNewVersion->setObjectName(QStringLiteral("lblNewVersion"));
    lblDescription = new QLabel(QStringLiteral("Description:"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setTextFormat(Qt::PlainText);
    for (QLabel* label : {lblTip2, lblTip1, lblCurrentVersion, lblNewVersion})
        label->setTextFormat(Qt::PlainText);

    VellProgressBar1 = new VellProgressBar(this);
    VellProgressBar1->setObjectName(QStringLiteral("VellProgressBar1"));
    VellProgressBar1->setMinimum(0);
    VellProgressBar1->setMaximum(100);
    VellProgressBar1->hide();
    btnDownload = new PictureButton(QStringLiteral("Download"), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnRemind = new PictureButton(QStringLiteral("Cancel"), this);
    btnRemind->setObjectName(QStringLiteral("btnRemind"));
    for (PictureButton* b : {btnDownload, btnRemind})
        b->setFixedSize(88, 28);

    DownloaderIII1 = new UpdateTransfer(this);
    VellCommonDialog1 = new VellCommonDialog(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(lblTip2);
    layout->addSpacing(6);
    layout->addWidget(lblTip1);
    layout->addSpacing(6);
    layout->addWidget(lblCurrentVersion);
    layout->addWidget(lblNewVersion);
    layout->addSpacing(6);
    layout->addWidget(lblDescription, 1);
    layout->addWidget(VellProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnRemind);
    layout->addLayout(buttons);
    setFixedSize(440, 260);

    connect(btnDownload, &PictureButton::Click, this, &frmUpdate::btnDownload_Click);
    connect(btnRemind, &PictureButton::Click, this, &frmUpdate::btnRemind_Click);
    connect(DownloaderIII1, &UpdateTransfer::Progress, this, &frmUpdate::DownloaderIII1_DownloadProgress);
    connect(DownloaderIII1, &UpdateTransfer::Complete, this, &frmUpdate::DownloaderIII1_DownloadComplete);
    connect(DownloaderIII1, &UpdateTransfer::Failed, this, &frmUpdate::DownloaderIII1_DownloadError);

    CenterForm(this);
    appPath = ProgramFolder::path();
}

void frmUpdate::setVersions(const QString& currentVersion, const QString& newVersion, const QString& description)
{
    lblCurrentVersion->setText(lblCurrentVersion->text() + currentVersion);
    lblNewVersion->setText(lblNewVersion->text() + newVersion);
    lblDescription->setText(description);
}

void frmUpdate::setButtonsEnabled(bool on)
{
    btnDownload->setEnabled(on);
    btnRemind->setEnabled(on);
}

void frmUpdate::btnDownload_Click()
{
    setButtonsEnabled(false);
    VellCommonDialog1->setFilter(QStringLiteral("*.exe"));
    VellCommonDialog1->setFileName(appPath + LastUrlSegment(strURL));
    VellCommonDialog1->setDialogTitle(QStringLiteral("Save Update File to:"));
    const QString chosen = VellCommonDialog1->ShowSave().trimmed();
    if (chosen.isEmpty()) {
        setButtonsEnabled(true);
        return;
    }
    strFileName = chosen;
    VellProgressBar1->setSuffix(QStringLiteral("%"));
    VellProgressBar1->setValue(0);
    VellProgressBar1->show();
    DownloaderIII1->BeginDownload(strURL, strFileName);
}

void frmUpdate::DownloaderIII1_DownloadProgress(int percent)
{
    VellProgressBar1->setValue(percent);
}

void frmUpdate::DownloaderIII1_DownloadError(const QString& why)
{
    // The user may pick another place or leave; the program goes on.
    lblTip1->setText(QStringLiteral("The download failed: %1").arg(why));
    VellProgressBar1->hide();
    setButtonsEnabled(true);
}

void frmUpdate::DownloaderIII1_DownloadComplete()
{
    VellProgressBar1->setValue(100);
    const int answer = MsgBoxEx::ask(this, QStringLiteral("Update"), QStringLiteral("Download Completely!"),
                                     {QStringLiteral("Install"), QStringLiteral("Cancel")}, MsgBoxEx::Icon::Information);
    if (answer == 0)
        install();
    else
        showInFolder(strFileName);
    endProgram();
}

void frmUpdate::install()
{
    const UpdateInstaller::Outcome outcome = UpdateInstaller::Install(strFileName, strSha256);
    if (outcome.verdict == UpdateInstaller::Verdict::Started)
        return;
    MsgBoxEx::ask(this, QStringLiteral("Update"), outcome.message, {QStringLiteral("OK")}, MsgBoxEx::Icon::Warning);
    showInFolder(strFileName);
}

void frmUpdate::btnRemind_Click()
{
    close();
}

void frmUpdate::reject()
{
    close();
}

void frmUpdate::closeEvent(QCloseEvent* event)
{
    // A running transfer ends with the window; its file stays empty.
    DownloaderIII1->Cancel();
    if (!m_mainWindowShown) {
        m_mainWindowShown = true;
        emit showMainWindow();
    }
    // Not QDialog's, which would turn the close into a reject and back.
    event->accept();
}

void frmUpdate::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(WidgetTheme::border());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
