#include "convert/frmConvertnew.h"

#include "convert/AVCCTL.h"
#include "convert/ConvertJob.h"
#include "jobs/JobQueue.h"
#include "platform/ShellOpen.h"
#include "settings/DownloadLocation.h"
#include "platform/WindowHelpers.h"
#include "widgets/ComboXP.h"
#include "widgets/PictureButton.h"
#include "widgets/TextEX.h"
#include "widgets/VellCommonDialog.h"

#include <QLabel>

namespace {

constexpr int twipsPerPixel = 15;

QRect twips(int left, int top, int width, int height)
{
    return QRect(left / twipsPerPixel, top / twipsPerPixel, width / twipsPerPixel, height / twipsPerPixel);
}

template <class W>
W* place(W* widget, const QRect& rect)
{
    widget->setGeometry(rect);
    return widget;
}

const QString kInputFilter = QStringLiteral(
    "ALL Files|*.flv;*.f4v;*.iflv;*.wmv;*.asf;*.3gp;*.3g2;*.mp4;*.m4v;*.rm;*.rmvb;*.mov;*.avi;*.mpg;*.mpeg;*.mp3;"
    "*.wma;*.mp3;*.wav");

} // namespace

frmConvertnew::frmConvertnew(JobQueue& queue, QString defaultFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_queue(queue)
    , m_defaultFolder(std::move(defaultFolder))
{
    setWindowTitle(QStringLiteral("Creat New Convert"));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    setFixedSize(6840 / twipsPerPixel, 2190 / twipsPerPixel);

    place(new QLabel(QStringLiteral("Add File:"), this), twips(120, 180, 855, 300))->setObjectName("Label_addfile");
    txtInputFile = place(new TextEX(this), twips(981, 180, 5007, 315));
    txtInputFile->setObjectName("txtInputFile");
    txtInputFile->setReadOnly(true);
    Command_addfile = place(new PictureButton(QStringLiteral("Browse"), this), twips(6009, 150, 800, 375));
    Command_addfile->setObjectName("Command_addfile");

    place(new QLabel(QStringLiteral("Format:"), this), twips(150, 680, 855, 300))->setObjectName("Label_format");
    ComboConvertType = place(new ComboXP(this), twips(981, 680, 5007, 315));
    ComboConvertType->setObjectName("ComboConvertType");

    place(new QLabel(QStringLiteral("Save to:"), this), twips(150, 1180, 855, 300))->setObjectName("Label_saveto");
    txtOutputPath = place(new TextEX(this), twips(981, 1180, 5007, 315));
    txtOutputPath->setObjectName("txtOutputPath");
    txtOutputPath->setReadOnly(true);
    BtnBrowse = place(new PictureButton(QStringLiteral("Browse"), this), twips(6009, 1160, 800, 375));
    BtnBrowse->setObjectName("BtnBrowse");

    btnLarkspan = place(new PictureButton(QStringLiteral("Larkspan >>"), this), twips(360, 1680, 2655, 375));
    btnLarkspan->setObjectName("btnLarkspan");
    btnConvert = place(new PictureButton(QStringLiteral("Convert"), this), twips(3480, 1700, 1215, 375));
    btnConvert->setObjectName("btnConvert");
    btnCancel = place(new PictureButton(QStringLiteral("Cancel"), this), twips(4920, 1700, 1215, 375));
    btnCancel->setObjectName("btnCancel");
    VellCommonDialog1 = new VellCommonDialog(this);

    connect(txtInputFile, &TextEX::Change, this, &frmConvertnew::txtInputFile_Change);
    connect(ComboConvertType, &ComboXP::Change, this, &frmConvertnew::ComboConvertType_Change);
    connect(Command_addfile, &PictureButton::Click, this, &frmConvertnew::Command_addfile_Click);
    connect(BtnBrowse, &PictureButton::Click, this, &frmConvertnew::BtnBrowse_Click);
    connect(btnLarkspan, &PictureButton::Click, this, [] { OpenWebAddress(ProductPageAddress()); });
    connect(btnConvert, &PictureButton::Click, this, &frmConvertnew::btnConvert_Click);
    connect(btnCancel, &PictureButton::Click, this, &QWidget::close);

    // Loading.
    CenterForm(this);
    setOutputFolder(m_defaultFolder);
    AVCCTL::InitialParam(*ComboConvertType, false);
}

frmConvertnew::~frmConvertnew() = default;

QString frmConvertnew::ProductPageAddress()
{
    return QStringLiteral("https://larkspan.example/converter/");
}

void frmConvertnew::setOutputFolder(const QString& folder)
{
    txtOutputPath->setText(DownloadLocation::folderText(folder));
}

void frmConvertnew::SetInputFile(const QString& path)
{
    txtInputFile->setText(path);
}

void frmConvertnew::txtInputFile_Change()
{
    const QString ending = txtInputFile->text().right(4).toLower();
    if (ending == QStringLiteral(".mp3") || ending == QStringLiteral(".wma"))
        AVCCTL::InitialParam(*ComboConvertType, true);
    ComboConvertType->setText(ComboConvertType->itemText(0));
}

void frmConvertnew::ComboConvertType_Change()
{
    // Headings are no formats: the first format after the first heading stands in.
    if (ComboConvertType->text().contains(QStringLiteral("----")))
        ComboConvertType->setListIndex(1);
}

void frmConvertnew::Command_addfile_Click()
{
    VellCommonDialog1->setFilter(kInputFilter);
    VellCommonDialog1->setFileName(QString());
    const QString chosen = VellCommonDialog1->ShowOpen();
    if (!chosen.isEmpty())
        txtInputFile->setText(chosen);
}

void frmConvertnew::BtnBrowse_Click()
{
    const QString chosen = VellCommonDialog1->ShowFolder().trimmed();
    setOutputFolder(chosen.isEmpty() ? m_defaultFolder : chosen);
}

void frmConvertnew::btnConvert_Click()
{
    emit jobListWanted();
    const std::optional<JobEntry> row =
        ConvertJob::newRow(txtInputFile->text(), ComboConvertType->text(), txtOutputPath->text());
    if (!row)
        return;
    m_jobKey = m_queue.submit(*row);
    close();
}
