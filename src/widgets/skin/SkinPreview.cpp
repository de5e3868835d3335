// Lays the skin out as the main window does and saves pictures of it:
// tw_skin_preview <skin folder> <output prefix>
#include "widgets/ComboXP.h"
#include "widgets/MsgBoxEx.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinFiles.h"
#include "widgets/TextEX.h"
#include "widgets/VellProgressBar.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include <cstdio>

namespace {

class Backdrop : public QWidget {
public:
    explicit Backdrop(const QPixmap& picture)
        : m_picture(picture)
    {
        setFixedSize(800, 500);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(93, 142, 232));
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

PictureButton* button(QWidget* parent, const QDir& skin, const QString& file, const QString& caption, QRect where)
{
    auto* b = new PictureButton(caption, parent);
    b->loadPictures(skin.filePath(file));
    b->setGeometry(where);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin folder> <output prefix>\n", argv[0]);
        return 2;
    }
    const QDir skin(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);

    Backdrop window(QPixmap(skin.filePath(SkinFiles::background)));
    auto* title = new QLabel(QStringLiteral("Marrowfield Quillfen Downloader 2.1.0"), &window);
    title->setGeometry(30, 4, 374, 22);
    title->setStyleSheet(QStringLiteral("color: white; font: bold 8.25pt;"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    button(&window, skin, SkinFiles::btnMinimize, QStringLiteral("Minimize"), {756, 0, 22, 21});
    button(&window, skin, SkinFiles::btnExit, QStringLiteral("Close"), {778, 0, 22, 21});

    const QString pages[] = {SkinFiles::btnGuide, SkinFiles::btnDownload, SkinFiles::btnConvert,
                             SkinFiles::btnOptions, SkinFiles::btnAbout, SkinFiles::btnSites};
    QList<PictureButton*> pageButtons;
    for (int i = 0; i < 6; ++i)
        pageButtons.append(button(&window, skin, pages[i], QString(), {i == 0 ? 1 : 79 + (i - 1) * 80, 21, i == 0 ? 78 : 80, 69}));
    const QString jobs[] = {SkinFiles::btnStart, SkinFiles::btnStop, SkinFiles::btnDelete, SkinFiles::btnLocation};
    const int jobLeft[] = {587, 638, 690, 737};
    const int jobWidth[] = {51, 52, 47, 51};
    QList<PictureButton*> jobButtons;
    for (int i = 0; i < 4; ++i)
        jobButtons.append(button(&window, skin, jobs[i], QString(), {jobLeft[i], 92, jobWidth[i], 56}));

    auto* list = new QTreeWidget(&window);
    list->setGeometry(25, 145, 754, 314);
    list->setFrameShape(QFrame::NoFrame);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Completed"),
                           QStringLiteral("Status"), QStringLiteral("Speed")});
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"clip.mp4", "12.34MB", "12.34MB", "Finished! ", " - "}));
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"talk.flv", "40.00MB", "16.80MB", "Downloading (42%)", "120KB/S"}));
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"song.mp3", "4.10MB", "", "Pending...", ""}));
    list->setCurrentItem(list->topLevelItem(1));
    list->header()->resizeSection(0, 200);
    list->header()->resizeSection(3, 200);

    auto* guide = new QLabel(&window);
    guide->setGeometry(25, 145, 754, 314);
    guide->setPixmap(QPixmap(skin.filePath(SkinFiles::guide)));

    // Download page: Download checked, Stop disabled as for a finished row.
    pageButtons[1]->setChecked(true);
    jobButtons[1]->setEnabled(false);
    guide->hide();
    window.show();
    bool ok = window.grab().save(prefix + QStringLiteral("-download.png"));

    // Guide page.
    pageButtons[1]->setChecked(false);
    pageButtons[0]->setChecked(true);
    list->hide();
    guide->show();
    for (auto* b : jobButtons)
        b->hide();
    ok = window.grab().save(prefix + QStringLiteral("-guide.png")) && ok;

    // The other widgets on a plain dialog.
    QWidget dialog;
    dialog.resize(420, 230);
    auto* form = new QFormLayout(&dialog);
    auto* combo = new ComboXP(&dialog);
    combo->addItems({QStringLiteral("Original Format(No Conversion)(*.flv)"), QStringLiteral("MP4 video")});
    combo->setText(QStringLiteral("/home/user/Downloads/"));
    form->addRow(QStringLiteral("Save  to:"), combo);
    auto* name = new TextEX(&dialog);
    name->setText(QStringLiteral("(Use Default Name)"));
    form->addRow(QStringLiteral("File name:"), name);
    auto* bar = new VellProgressBar(&dialog);
    bar->setValue(42);
    form->addRow(QStringLiteral("Progress:"), bar);
    auto* flat = new PictureButton(QStringLiteral("Browse"), &dialog);
    flat->setFixedSize(90, 28);
    auto* checked = new PictureButton(QStringLiteral("Checked"), &dialog);
    checked->setFixedSize(90, 28);
    checked->setChecked(true);
    form->addRow(flat, checked);
    dialog.show();
    ok = dialog.grab().save(prefix + QStringLiteral("-widgets.png")) && ok;

    MsgBoxEx box;
    box.setWindowTitle(QString());
    box.setMessage(QStringLiteral("Some jobs are running?\r\nAre you sure you want to exit?"));
    box.setIcon(MsgBoxEx::Icon::Question);
    box.setButtonCaptions({QStringLiteral("Yes"), QStringLiteral("No")});
    box.show();
    ok = box.grab().save(prefix + QStringLiteral("-msgbox.png")) && ok;
    return ok ? 0 : 1;
}
