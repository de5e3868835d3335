#include "widgets/VellProgressBar.h"

#include <QTest>

class VellProgressBarTest : public QObject {
    Q_OBJECT

private slots:
    void valueIsHeldInsideTheRangeAndShownWithSuffix()
    {
        VellProgressBar bar;
        bar.setValue(42);
        QCOMPARE(bar.text(), QStringLiteral("42%"));
        QCOMPARE(bar.fraction(), 0.42);
        bar.setValue(130);
        QCOMPARE(bar.value(), 100);
        bar.setValue(-5);
        QCOMPARE(bar.value(), 0);
        bar.setMaximum(0);
        QCOMPARE(bar.fraction(), 0.0);
    }

    void filledShareIsDrawn()
    {
        VellProgressBar bar;
        bar.resize(200, 20);
        bar.setValue(50);
        const QImage image = bar.grab().toImage();
        const QColor filled = image.pixelColor(20, 4);
        const QColor empty = image.pixelColor(180, 4);
        QVERIFY2(filled != empty, "the left half is filled, the right half is not");
        bar.setValue(100);
        QCOMPARE(bar.grab().toImage().pixelColor(180, 4), filled);
    }
};

QTEST_MAIN(VellProgressBarTest)
#include "VellProgressBarTest.moc"
