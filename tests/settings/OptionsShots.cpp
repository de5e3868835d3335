// Shows the options window with the shipped settings and saves a picture of each page:
// settings_shots <folder>  writes <folder>/settings-general.png, -monitor.png, -download.png.
#include "settings/frmOptions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv)
{
    // QApplication is built before the argument check, because a widget cannot exist without it,
    // and it also takes Qt's own options out of argv.
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: settings_shots <folder>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The shipped setting.ini is copied into a throwaway folder that serves as the program folder,
    // so the window reads and writes that copy and not the source tree.
    QTemporaryDir dir;
    const QString program = dir.path() + QDir::separator();
    if (!QFile::copy(QStringLiteral(TW_SOURCE_DIR "src/settings/setting.ini"), program + QStringLiteral("setting.ini")))
        return 1;

    frmOptions window(program);
    window.Form_Load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tbsOptions"));
    const char* names[] = {"general", "monitor", "download"};
    // Each tab is made current and given 200 ms to lay out and paint before the whole window is
    // grabbed. names must hold one label per tab, in tab order.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QTest::qWait(200);
        const QString file = out + QStringLiteral("/settings-%1.png").arg(QString::fromLatin1(names[page]));
        if (!window.grab().save(file))
            return 1;
        qInfo("%s", qPrintable(file));
    }
    return 0;
}
