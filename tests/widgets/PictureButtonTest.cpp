#include "widgets/PictureButton.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor kLookColour[PictureButton::FrameCount] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::gray};

// A strip whose frames are solid colours, so that a grab shows which look is drawn.
QPixmap colourStrip(QSize frame)
{
    QPixmap strip(frame.width() * PictureButton::FrameCount, frame.height());
    QPainter p(&strip);
    for (int i = 0; i < PictureButton::FrameCount; ++i)
        p.fillRect(QRect(QPoint(i * frame.width(), 0), frame), kLookColour[i]);
    return strip;
}

QColor drawnColour(PictureButton& button)
{
    return button.grab().toImage().pixelColor(button.width() / 2, button.height() / 2);
}

} // namespace

class PictureButtonTest : public QObject {
    Q_OBJECT

private slots:
    void lookFor_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("look");
        QTest::newRow("plain") << true << false << false << false << false << int(PictureButton::Normal);
        QTest::newRow("hover") << true << false << false << true << false << int(PictureButton::Hover);
        QTest::newRow("press") << true << false << false << true << true << int(PictureButton::Pressed);
        QTest::newRow("checked page") << true << true << false << false << false << int(PictureButton::CheckedLook);
        QTest::newRow("checked keeps its look under the mouse")
            << true << true << false << true << false << int(PictureButton::CheckedLook);
        QTest::newRow("pressing a checked one") << true << true << false << true << true << int(PictureButton::Pressed);
        QTest::newRow("disabled wins over checked") << false << true << false << true << true
                                                    << int(PictureButton::Disabled);
        QTest::newRow("locked shows no hover") << true << false << true << true << false << int(PictureButton::Normal);
        QTest::newRow("locked shows no press") << true << false << true << true << true << int(PictureButton::Normal);
    }
    void lookFor()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(bool, locked);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(int, look);
        QCOMPARE(int(PictureButton::lookFor(enabled, checked, locked, hovered, pressed)), look);
    }

    void clickRaisesClickOnce()
    {
        PictureButton button(QStringLiteral("Start"));
        button.resize(51, 56);
        QSignalSpy clicks(&button, &PictureButton::Click);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(clicks.count(), 1);
    }

    void lockedAndDisabledIgnoreClicks()
    {
        PictureButton button(QStringLiteral("Stop"));
        button.resize(51, 56);
        QSignalSpy clicks(&button, &PictureButton::Click);
        button.setLocked(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks.count(), 0);
        button.setLocked(false);
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 0);
        button.setEnabled(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    void releaseOutsideDoesNotClick()
    {
        PictureButton button(QStringLiteral("Delete"));
        button.resize(47, 56);
        QSignalSpy clicks(&button, &PictureButton::Click);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(clicks.count(), 0);
    }

    void mouseEnterIsRaisedEvenWhenDisabled()
    {
        PictureButton button(QStringLiteral("Start"));
        button.resize(51, 56);
        button.setEnabled(false);
        QSignalSpy enters(&button, &PictureButton::MouseEnter);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
        QCOMPARE(enters.count(), 1);
    }

    void paintsTheLookOfItsState()
    {
        PictureButton button;
        button.resize(40, 30);
        QVERIFY(button.setPictures(colourStrip(QSize(40, 30))));
        QCOMPARE(drawnColour(button), kLookColour[PictureButton::Normal]);
        button.setChecked(true);
        QCOMPARE(drawnColour(button), kLookColour[PictureButton::CheckedLook]);
        button.setEnabled(false);
        QCOMPARE(drawnColour(button), kLookColour[PictureButton::Disabled]);
        button.setEnabled(true);
        button.setChecked(false);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(drawnColour(button), kLookColour[PictureButton::Pressed]);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    }

    void aStripThatDoesNotSplitIsRefused()
    {
        PictureButton button(QStringLiteral("Sites"));
        QVERIFY(!button.setPictures(QPixmap(41, 30)));
        QVERIFY(!button.hasPictures());
        QVERIFY(!button.setPictures(QPixmap()));
    }
};

QTEST_MAIN(PictureButtonTest)
#include "PictureButtonTest.moc"
