#include "download/frmDownload.h"

#include "app/JobHost.h"
#include "app/JobListModel.h"
#include "app/JobStatus.h"
#include "convert/AVCCTL.h"
#include "download/DownloadDefaults.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloadJob.h"
#include "download/StringOperation.h"
#include "platform/ProgramFolder.h"
#include "platform/WindowHelpers.h"
#include "widgets/ComboXP.h"
#include "widgets/TextEX.h"
#include "widgets/VellCommonDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTime>
#include <QWindow>

namespace {
const QString kClear = QStringLiteral("Clear");
const QString kFileSizePrefix = QStringLiteral("File Size:");
} // namespace

frmDownload::frmDownload(DownloadDialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    setWindowTitle(QStringLiteral("Creat New Download"));
    // Fixed border, no minimise or maximise box, kept out of the task bar and on top.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    Form_Load();
}

frmDownload::~frmDownload()
{
    // Abandoned while its job still runs (the program is ending): the job leaves the
    // working runners before it goes with this window.
    if (m_job && !m_job->isClosed())
        m_job->CloseRunner();
}

void frmDownload::buildControls()
{
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setMinimumHeight(6);
    lblTitle->installEventFilter(this);

    ComboConvertType = new ComboXP(this);
    ComboTargetPath = new ComboXP(this);
    BtnBrowse = new QPushButton(QStringLiteral("Browse"), this);
    txtSaveName = new TextEX(this);
    txtSaveName->setText(QStringLiteral("(Use Default Name)"));
    Check_downloadnow = new QCheckBox(QStringLiteral("Download immediately"), this);
    lblFileSize = new QLabel(QStringLiteral("Size"), this);
    lblDiskSpace = new QLabel(QStringLiteral("Diskspace"), this);
    CmdStartDownload = new QPushButton(QStringLiteral("Download"), this);
    CmdCancelDownload = new QPushButton(QStringLiteral("Cancel"), this);
    lblURL = new QLineEdit(this);
    lblURL->hide();
    ComDlg1 = new VellCommonDialog(this);

    // Enter anywhere in the window accepts.
    CmdStartDownload->setDefault(true);
    BtnBrowse->setAutoDefault(false);
    CmdCancelDownload->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 6, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(lblTitle, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Format:"), this), 1, 0);
    grid->addWidget(ComboConvertType, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Save  to:"), this), 2, 0);
    grid->addWidget(ComboTargetPath, 2, 1);
    grid->addWidget(BtnBrowse, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("File name:"), this), 3, 0);
    grid->addWidget(txtSaveName, 3, 1, 1, 2);
    grid->addWidget(Check_downloadnow, 4, 1, 1, 2);
    grid->addWidget(lblFileSize, 5, 0, 1, 2);
    grid->addWidget(lblDiskSpace, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStartDownload);
    buttons->addWidget(CmdCancelDownload);
    grid->addLayout(buttons, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    setFixedSize(440, sizeHint().height());

    connect(lblURL, &QLineEdit::textChanged, this, &frmDownload::lblURL_Change);
    connect(ComboTargetPath, &ComboXP::Change, this, &frmDownload::ComboTargetPath_Change);
    connect(ComboConvertType, &ComboXP::Change, this, &frmDownload::ComboConvertType_Change);
    connect(BtnBrowse, &QPushButton::clicked, this, &frmDownload::BtnBrowse_Click);
    connect(CmdStartDownload, &QPushButton::clicked, this, &frmDownload::CmdStartDownload_Click);
    connect(CmdCancelDownload, &QPushButton::clicked, this, &frmDownload::CmdCancelDownload_Click);
}

void frmDownload::Form_Load()
{
    CenterForm(this);
    ComboTargetPath->setText(m_host.downloadPath());
    for (const QString& folder : std::as_const(m_host.targetFolders))
        ComboTargetPath->addItem(folder);
    ComboConvertType->setListIndex(0);
    fillFormats(false);
    Check_downloadnow->setChecked(m_host.downloadImmediately());
}

DownloadJob* frmDownload::job() const
{
    return m_job;
}

bool frmDownload::IsDownloading() const
{
    return m_job && m_job->IsDownloading();
}

bool frmDownload::IsConvertting() const
{
    return m_job && m_job->IsConvertting();
}

QString frmDownload::url() const
{
    return lblURL->text();
}

void frmDownload::setUrl(const QString& url)
{
    lblURL->setText(url);
}

void frmDownload::setFileSizeText(const QString& text)
{
    lblFileSize->setText(text);
}

void frmDownload::fillFormats(bool audio)
{
    AVCCTL::InitialParam(*ComboConvertType, audio);
}

void frmDownload::lblURL_Change()
{
    if (IsResume || IsDownloading())
        return;
    const DownloadDefaults d = DownloadDefaults::derive(url(), m_host.contentTypes, QTime::currentTime());
    if (d.audio) {
        ComboConvertType->setListIndex(0);
        fillFormats(true);
    }
    txtSaveName->setText(d.saveName);
    txtSaveName->setTag(d.extension);
    if (!d.formatText.isEmpty()) {
        ComboConvertType->insertItem(0, d.formatText);
        ComboConvertType->setText(d.formatText);
    }
}

void frmDownload::ComboTargetPath_Change()
{
    const QString text = ComboTargetPath->text();
    if (text != kClear) {
        lblDiskSpace->setText(DiskSpaceText(FreeSpaceGB(text)));
        return;
    }
    const QString app = ProgramFolder::path();
    lblDiskSpace->setText(DiskSpaceText(FreeSpaceGB(app)));
    ComboTargetPath->clear();
    ComboTargetPath->addItem(JobFolderText(app + QStringLiteral("Download")));
    ComboTargetPath->addItem(kClear);
    shareTargetFolders();
    ComboTargetPath->setListIndex(0);
}

void frmDownload::ComboConvertType_Change()
{
    if (IsFormatHeading(ComboConvertType->text()))
        ComboConvertType->setListIndex(0);
}

void frmDownload::shareTargetFolders()
{
    QStringList folders;
    for (int i = 0; i < ComboTargetPath->count(); ++i)
        folders.append(ComboTargetPath->itemText(i));
    m_host.targetFolders = folders;
}

void frmDownload::BtnBrowse_Click()
{
    ComDlg1->setInitDir(ComboTargetPath->text());
    const QString chosen = ComDlg1->ShowFolder().trimmed();
    if (chosen.isEmpty()) {
        ComboTargetPath->setText(JobFolderText(m_host.settings().DefaultLocation));
        return;
    }
    const QString text = JobFolderText(chosen);
    ComboTargetPath->insertItem(0, text);
    ComboTargetPath->setText(text);
    shareTargetFolders();
}

QString frmDownload::writeNewRow(const QString& jobFolder, const QString& jobFileName)
{
    JobListModel& jobs = m_host.jobs.jobs;
    const QString key = jobs.newKey();
    jobs.addRow(key, jobFileName);
    QString size = lblFileSize->text();
    size.remove(kFileSizePrefix);
    jobs.setCell(key, JobColumn::Path, jobFolder);
    jobs.setCell(key, JobColumn::URL, url());
    jobs.setCell(key, JobColumn::OrignalName, jobFileName);
    jobs.setCell(key, JobColumn::ConvertType, ComboConvertType->text());
    jobs.setCell(key, JobColumn::Size, size);
    jobs.setCell(key, JobColumn::ActionType, QStringLiteral("Download"));
    jobs.setCell(key, JobColumn::SizeSave, size);
    jobs.setRtmpPlayPath(key, RtmpPlayPath);
    if (m_host.jobs.selectLastRow)
        m_host.jobs.selectLastRow();
    return key;
}

void frmDownload::CmdStartDownload_Click()
{
    if (m_job || (!IsResume && !FileKey.isEmpty()))
        return; // accepted already
    hide();
    m_host.setDownloadImmediately(Check_downloadnow->isChecked());
    if (m_host.showJobList)
        m_host.showJobList();
    if (!OfferKey.isEmpty() && m_host.forgetOffer)
        m_host.forgetOffer(OfferKey);

    DownloadJobSetup setup;
    setup.url = url();
    setup.playPath = RtmpPlayPath;
    setup.convertType = ComboConvertType->text();
    setup.isResume = IsResume;
    if (!IsResume) {
        // A typed name never reaches outside the chosen folder.
        QString name = CleanFileName(txtSaveName->text());
        const QString extension = txtSaveName->tag();
        setup.folder = JobFolderText(ComboTargetPath->text());
        if (m_host.settings().FileExistsAction == AppSettings::Rename &&
            NameTaken(setup.folder + name + QLatin1Char('.') + extension)) {
            name = GetFreeFileName(setup.folder, name, extension, false);
            txtSaveName->setText(name);
        }
        setup.fileName = name + QLatin1Char('.') + extension;
        FileKey = writeNewRow(setup.folder, setup.fileName);
        if (!Check_downloadnow->isChecked()) {
            m_host.jobs.jobs.setCell(FileKey, JobColumn::Status, JobStatus::kCancelled);
            close();
            return;
        }
    } else {
        setup.folder = m_host.jobs.jobs.cell(FileKey, JobColumn::Path);
        setup.fileName = m_host.jobs.jobs.cell(FileKey, JobColumn::OrignalName);
    }
    setup.key = FileKey;

    m_job = new DownloadJob(m_host.jobs, this);
    connect(m_job, &DownloadJob::closeRequested, this, &QWidget::close);
    const QPointer<frmDownload> self(this);
    // A stream transfer returns only when the tool has ended; the window may be gone then.
    const bool started = m_job->Begin(setup);
    if (!self)
        return;
    Waitting = !started;
    if (started && m_host.jobs.jobStarted)
        m_host.jobs.jobStarted();
    else if (m_host.jobs.resetButtons)
        m_host.jobs.resetButtons();
}

void frmDownload::CmdCancelDownload_Click()
{
    if (!OfferKey.isEmpty() && m_host.forgetOffer)
        m_host.forgetOffer(OfferKey);
    close();
}

void frmDownload::reject()
{
    CmdCancelDownload_Click();
}

void frmDownload::closeEvent(QCloseEvent* event)
{
    // The close box closes without cancelling: the address stays offered.
    event->accept();
}

bool frmDownload::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblTitle && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

frmDownload* frmDownload::Restart(DownloadDialogHost& host, const JobEntry& row)
{
    auto* dialog = new frmDownload(host);
    dialog->IsResume = true;
    dialog->FileKey = row.Key;
    dialog->RtmpPlayPath = row.RtmpPlayPath;
    dialog->setUrl(row.URL);
    dialog->ComboTargetPath->setText(row.Path);
    const qsizetype dot = row.OrignalName.lastIndexOf(QLatin1Char('.'));
    dialog->txtSaveName->setText(dot < 0 ? row.OrignalName : row.OrignalName.left(dot));
    dialog->txtSaveName->setTag(dot < 0 ? QString() : row.OrignalName.mid(dot + 1));
    dialog->ComboConvertType->setText(row.ConvertType);
    dialog->CmdStartDownload_Click();
    return dialog;
}
