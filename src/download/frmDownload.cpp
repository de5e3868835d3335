#include "download/frmDownload.h"

#include "convert/AVCCTL.h"
#include "download/DownloadDefaults.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloadJob.h"
#include "download/OfferedName.h"
#include "download/PartialFile.h"
#include "download/RemoteJob.h"
#include "download/StringOperation.h"
#include "download/stream/StreamJob.h"
#include "download/stream/StreamOffer.h"
#include "jobs/JobQueue.h"
#include "platform/ProgramFolder.h"
#include "platform/WebName.h"
#include "platform/WindowHelpers.h"
#include "remote/EngineAddress.h"
#include "widgets/ComboXP.h"
#include "widgets/TextEX.h"
#include "widgets/VellCommonDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QCloseEvent>
#include <QComboBox>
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

frmDownload::~frmDownload() = default;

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
    lblQuality = new QLabel(QStringLiteral("Quality:"), this);
    ComboQuality = new ComboXP(this);
    lblAudio = new QLabel(QStringLiteral("Audio:"), this);
    ComboAudio = new ComboXP(this);
    lblNote = new QLabel(this);
    lblNote->setWordWrap(true);
    lblQuality->hide();
    ComboQuality->hide();
    lblAudio->hide();
    ComboAudio->hide();
    lblNote->hide();
    ComboWhere = new QComboBox(this);
    ComboWhere->setObjectName(QStringLiteral("ComboWhere"));
    ComboWhere->addItems({QStringLiteral("This computer"), QStringLiteral("Remote engine")});
    lblLocalOnly = new QLabel(QStringLiteral("Streams are downloaded on this computer: the remote engine cannot join them."),
                              this);
    lblLocalOnly->setWordWrap(true);
    lblWhere = new QLabel(QStringLiteral("Download on:"), this);
    connect(ComboWhere, &QComboBox::currentIndexChanged, this, &frmDownload::ComboWhere_Change);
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
    grid->addWidget(lblQuality, 5, 0);
    grid->addWidget(ComboQuality, 5, 1, 1, 2);
    grid->addWidget(lblAudio, 6, 0);
    grid->addWidget(ComboAudio, 6, 1, 1, 2);
    grid->addWidget(lblFileSize, 7, 0, 1, 2);
    grid->addWidget(lblNote, 8, 0, 1, 3);
    grid->addWidget(lblDiskSpace, 9, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStartDownload);
    buttons->addWidget(CmdCancelDownload);
    grid->addWidget(lblWhere, 10, 0);
    grid->addWidget(ComboWhere, 10, 1, 1, 2);
    grid->addWidget(lblLocalOnly, 11, 0, 1, 3);
    grid->addLayout(buttons, 12, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    setFixedSize(440, sizeHint().height());

    connect(lblURL, &QLineEdit::textChanged, this, &frmDownload::lblURL_Change);
    connect(ComboTargetPath, &ComboXP::Change, this, &frmDownload::ComboTargetPath_Change);
    connect(ComboConvertType, &ComboXP::Change, this, &frmDownload::ComboConvertType_Change);
    connect(ComboQuality, &ComboXP::Change, this, &frmDownload::ComboQuality_Change);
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
    ComboWhere->setCurrentIndex(m_host.settings().RemoteByDefault ? 1 : 0);
    showWhere();
}

void frmDownload::showWhere()
{
    const bool engineSet = EngineAddress::check(m_host.settings().RemoteAddress).isValid();
    lblWhere->setVisible(engineSet);
    ComboWhere->setVisible(engineSet);
    ComboWhere->setEnabled(!m_stream);
    if (m_stream)
        ComboWhere->setCurrentIndex(0);
    lblLocalOnly->setVisible(engineSet && m_stream);
    ComboWhere_Change();
    setFixedSize(440, sizeHint().height());
}

void frmDownload::ComboWhere_Change()
{
    // The engine saves the file as it comes, in its own folder.
    const bool remote = toEngine();
    ComboConvertType->setEnabled(!remote);
    ComboTargetPath->setEnabled(!remote);
    BtnBrowse->setEnabled(!remote);
}

bool frmDownload::toEngine() const
{
    return !m_stream && RtmpPlayPath.isEmpty() && !ComboWhere->isHidden() && ComboWhere->currentIndex() == 1;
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

void frmDownload::proposeName(const OfferedName& offered)
{
    if (m_addressNamed || offered.isEmpty())
        return;
    txtSaveName->setText(offered.name);
    if (offered.extension.isEmpty())
        return;
    txtSaveName->setTag(offered.extension);
    // The first format keeps the file as it is: it names the extension.
    const QString formatText = OriginalFormatText(offered.extension);
    ComboConvertType->setItemText(0, formatText);
    ComboConvertType->setText(formatText);
}

void frmDownload::setStream(const StreamInfo& info, const QString& pageTitle)
{
    m_stream = info;
    m_pageTitle = pageTitle;
    setUrl(info.address.toString());
    setFileSizeText(StreamOffer::fileSizeText(info, StreamOffer::boxQualities(info).value(0)));
    const bool choice = StreamOffer::showsQualityBox(info);
    ComboQuality->clear();
    if (choice) {
        ComboQuality->addItems(StreamOffer::qualityLabels(info));
        ComboQuality->setListIndex(0);
    }
    lblQuality->setVisible(choice);
    ComboQuality->setVisible(choice);
    fillAudio();
    const QString note = StreamOffer::note(info);
    lblNote->setText(note);
    lblNote->setVisible(!note.isEmpty());
    CmdStartDownload->setEnabled(StreamOffer::canStart(info));
    showWhere();
}

int frmDownload::chosenQuality() const
{
    return m_stream ? StreamOffer::boxQualities(*m_stream).value(std::max(0, ComboQuality->listIndex())) : 0;
}

void frmDownload::ComboQuality_Change()
{
    if (m_stream && ComboQuality->listIndex() >= 0) {
        setFileSizeText(StreamOffer::fileSizeText(*m_stream, chosenQuality()));
        fillAudio();
    }
}

void frmDownload::fillAudio()
{
    const StreamOffer::AudioChoice choice = m_stream ? StreamOffer::audioChoice(*m_stream, chosenQuality())
                                                     : StreamOffer::AudioChoice{};
    m_audioLanguages = choice.languages;
    ComboAudio->clear();
    if (choice.shown()) {
        ComboAudio->addItems(choice.labels);
        ComboAudio->setListIndex(choice.chosen);
    }
    lblAudio->setVisible(choice.shown());
    ComboAudio->setVisible(choice.shown());
    setFixedSize(440, sizeHint().height());
}

QString frmDownload::chosenAudio() const
{
    return m_audioLanguages.value(ComboAudio->listIndex());
}

QString frmDownload::proposedFileName() const
{
    return txtSaveName->text() + QLatin1Char('.') + txtSaveName->tag();
}

void frmDownload::fillFormats(bool audio)
{
    AVCCTL::InitialParam(*ComboConvertType, audio);
}

void frmDownload::lblURL_Change()
{
    if (!FileKey.isEmpty())
        return;
    const DownloadDefaults d = m_stream ? StreamOffer::defaults(url(), m_pageTitle, QTime::currentTime())
                                        : DownloadDefaults::derive(url(), m_host.contentTypes, QTime::currentTime());
    m_addressNamed = d.named;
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
    // A partial file this address left in the folder (an earlier run ended half way) is
    // continued under its own name.
    const QString left = m_stream ? QString() : PartialFile::leftBy(url(), JobFolderText(ComboTargetPath->text()));
    if (!left.isEmpty()) {
        const QFileInfo file(left);
        m_addressNamed = true;
        txtSaveName->setText(file.completeBaseName());
        txtSaveName->setTag(file.suffix());
        const QString formatText = OriginalFormatText(file.suffix());
        ComboConvertType->setItemText(0, formatText);
        ComboConvertType->setText(formatText);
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

void frmDownload::CmdStartDownload_Click()
{
    if (!FileKey.isEmpty())
        return; // accepted already
    if (m_stream && !StreamOffer::canStart(*m_stream))
        return;
    hide();
    m_host.setDownloadImmediately(Check_downloadnow->isChecked());
    if (m_host.showJobList)
        m_host.showJobList();
    if (!OfferKey.isEmpty() && m_host.forgetOffer)
        m_host.forgetOffer(OfferKey);

    // A typed or proposed name never reaches outside the chosen folder, whatever the web put in it.
    QString name = WebName::fileName(CleanFileName(txtSaveName->text()), TimeOfDayName(QTime::currentTime()));
    const QString extension = WebName::extension(txtSaveName->tag());
    const QString folder = JobFolderText(ComboTargetPath->text());
    // The partial file of an earlier transfer of this address keeps its name: the job
    // continues it rather than starting over under the next free one.
    const QString target = folder + name + QLatin1Char('.') + extension;
    if (m_host.settings().FileExistsAction == AppSettings::Rename && NameTaken(target)
        && (m_stream || !PartialFile::continues(target, url()))) {
        name = GetFreeFileName(folder, name, extension, false);
        txtSaveName->setText(name);
    }
    const QString fileName = name + QLatin1Char('.') + extension;
    const QString sizeText = lblFileSize->text().remove(kFileSizePrefix);
    JobEntry row;
    if (toEngine()) {
        const AppSettings settings = m_host.settings();
        row = RemoteJobSetup{url(), fileName, sizeText, settings.RemoteAddress, RequestHeaders}.row();
    } else if (m_stream) {
        const StreamJobSetup setup{url(),     folder, fileName, ComboConvertType->text(), sizeText,
                                   m_stream->qualities.value(chosenQuality()).label(),
                                   RequestHeaders,
                                   chosenAudio()};
        row = setup.row();
    } else {
        const DownloadJobSetup setup{url(), RtmpPlayPath, folder, fileName, ComboConvertType->text(), sizeText,
                                     RequestHeaders};
        row = setup.row();
    }

    JobQueue& queue = m_host.queue;
    if (Check_downloadnow->isChecked()) {
        FileKey = queue.submit(row);
    } else {
        FileKey = queue.add(row);
        queue.jobs().setStatus(FileKey, JobStatus::Kind::Cancelled);
    }
    close();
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
