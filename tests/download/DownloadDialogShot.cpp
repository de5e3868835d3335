// Not a test: saves a picture of the "Creat New Download" dialog, for a look under a real
// X server (xvfb-run). Usage: tw_download_dialog_shot <file.png>
#include "MainWindowSide.h"
#include "download/frmDownload.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: %s <file.png>", argv[0]);
        return 2;
    }
    QTemporaryDir tmp;
    ProgramFolder::setPath(tmp.path());
    MainWindowSide main(tmp.path());
    main.downloadImmediately = true;

    auto* dialog = new frmDownload(main.host);
    dialog->setUrl(QStringLiteral("http://www.example.com/v/clip1234.flv"));
    dialog->setFileSizeText(QStringLiteral("File Size:12.34MB"));
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        qWarning("the dialog was not exposed");
    QTest::qWait(200);
    const bool saved = dialog->grab().save(QString::fromLocal8Bit(argv[1]));
    delete dialog;
    return saved ? 0 : 1;
}
