#include "platform/ProgramFolder.h"
#include "platform/WindowHelpers.h"
#include "widgets/SkinFiles.h"

#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class WindowHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void clippedWindowKeepsItsClientAreaWithoutFrame()
    {
        QWidget window;
        window.resize(800, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect client = window.geometry();
        ClipWindowToClient(&window);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.size(), QSize(800, 500));
        QCOMPARE(window.geometry().topLeft(), client.topLeft());
        QVERIFY(window.isVisible());
    }

    void centredOnItsScreen()
    {
        QWidget window;
        window.resize(300, 200);
        window.move(0, 0);
        CenterForm(&window);
        const QRect screen = window.screen()->geometry();
        const QSize size = window.frameGeometry().size();
        QCOMPARE(window.pos(), screen.topLeft() + QPoint((screen.width() - size.width()) / 2,
                                                         (screen.height() - size.height()) / 2));
        QVERIFY(window.pos() != QPoint(0, 0));
    }

    void iconFromTheProgramsPictureWhenNoFileIsGiven()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ProgramFolder::setPath(folder.path());
        QWidget window;
        QCOMPARE(SetFormIconFromExe(&window, QString(), 6), 0);

        QVERIFY(QDir(folder.path()).mkpath(SkinFiles::folderName));
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(folder.filePath(SkinFiles::folderName + u'/' + SkinFiles::programIcon)));
        QCOMPARE(SetFormIconFromExe(&window, folder.filePath(QStringLiteral("missing.exe")), 6), 1);
        QVERIFY(!window.windowIcon().isNull());
        ProgramFolder::setPath(QString());
    }
};

QTEST_MAIN(WindowHelpersTest)
#include "WindowHelpersTest.moc"
