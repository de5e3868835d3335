// Shows the update wizard as it offers a version, and again while it downloads, and saves
// a picture of each: update_shots <folder> writes <folder>/update-wizard.png and
// <folder>/update-wizard-downloading.png.
#include "update/UpdateCheck.h"
#include "update/frmUpdate.h"
#include "widgets/VellProgressBar.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: update_shots <folder>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    frmUpdate wizard;
    wizard.setVersions(UpdateCheck::OwnVersion(), QStringLiteral("2.2.0"),
                       QStringLiteral("Downloads resume after a lost connection; the job list keeps its column widths."));
    wizard.show();
    if (!QTest::qWaitForWindowExposed(&wizard))
        return 1;
    QTest::qWait(200);
    // The whole screen, so that the window's placement shows too.
    const QString offered = out + QStringLiteral("/update-wizard.png");
    if (!wizard.screen()->grabWindow(0).save(offered))
        return 1;
    qInfo("%s", qPrintable(offered));

    auto* bar = wizard.findChild<VellProgressBar*>(QStringLiteral("VellProgressBar1"));
    bar->setValue(42);
    bar->show();
    for (QWidget* button : wizard.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^btn"))))
        button->setEnabled(false);
    QTest::qWait(200);
    const QString downloading = out + QStringLiteral("/update-wizard-downloading.png");
    if (!wizard.grab().save(downloading))
        return 1;
    qInfo("%s", qPrintable(downloading));
    return 0;
}
