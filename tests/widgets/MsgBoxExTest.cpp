#include "widgets/MsgBoxEx.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

class MsgBoxExTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsCarryTheCallersCaptionsInOrder()
    {
        MsgBoxEx box;
        box.setButtonCaptions({QStringLiteral("Download now"), QStringLiteral("Remind me later"), QStringLiteral("Skip")});
        QCOMPARE(box.buttonCaptions(),
                 QStringList({QStringLiteral("Download now"), QStringLiteral("Remind me later"), QStringLiteral("Skip")}));
        box.setButtonCaptions({QStringLiteral("Yes"), QStringLiteral("No")}, 1);
        QCOMPARE(box.buttonCaptions(), QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
        QVERIFY(box.button(1)->isDefault());
        QVERIFY(!box.button(0)->isDefault());
        QCOMPARE(box.button(2), nullptr);
    }

    void askAnswersWithTheIndexOfThePressedButton()
    {
        QTimer::singleShot(0, this, [] {
            auto* box = qobject_cast<MsgBoxEx*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->message(), QStringLiteral("Some jobs are running?\r\nAre you sure you want to exit?"));
            QTest::mouseClick(box->button(1), Qt::LeftButton);
        });
        const int answer = MsgBoxEx::ask(nullptr, QString(),
                                         QStringLiteral("Some jobs are running?\r\nAre you sure you want to exit?"),
                                         {QStringLiteral("Yes"), QStringLiteral("No")}, MsgBoxEx::Icon::Question);
        QCOMPARE(answer, 1);
    }

    void closingWithoutAButtonAnswersMinusOne()
    {
        QTimer::singleShot(0, this, [] {
            auto* box = qobject_cast<MsgBoxEx*>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->reject();
        });
        QCOMPARE(MsgBoxEx::ask(nullptr, QStringLiteral("Load"), QStringLiteral("text"), {QStringLiteral("OK")}), -1);
    }
};

QTEST_MAIN(MsgBoxExTest)
#include "MsgBoxExTest.moc"
