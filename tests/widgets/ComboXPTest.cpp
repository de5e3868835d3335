#include "widgets/ComboXP.h"

#include <QSignalSpy>
#include <QTest>

class ComboXPTest : public QObject {
    Q_OBJECT

private slots:
    void programSetsATextThatIsNoEntry()
    {
        ComboXP combo;
        QSignalSpy changes(&combo, &ComboXP::Change);
        combo.setText(QStringLiteral("/home/u/Downloads/"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(combo.text(), QStringLiteral("/home/u/Downloads/"));
        QCOMPARE(combo.listIndex(), -1);
        combo.setText(QStringLiteral("/home/u/Downloads/"));
        QCOMPARE(changes.count(), 1);
    }

    void addingEntriesLeavesTheTextAlone()
    {
        ComboXP combo;
        combo.setText(QStringLiteral("/data/"));
        QSignalSpy changes(&combo, &ComboXP::Change);
        combo.addItem(QStringLiteral("/home/u/Downloads/"));
        combo.addItem(QStringLiteral("Clear"));
        QCOMPARE(combo.text(), QStringLiteral("/data/"));
        QCOMPARE(changes.count(), 0);
    }

    void usersChoiceChangesTheText()
    {
        ComboXP combo;
        combo.addItems({QStringLiteral("MP4"), QStringLiteral("AVI"), QStringLiteral("Clear")});
        combo.setText(QStringLiteral("MP4"));
        QSignalSpy changes(&combo, &ComboXP::Change);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.text(), QStringLiteral("AVI"));
        QCOMPARE(combo.listIndex(), 1);
        QCOMPARE(changes.count(), 1);
    }

    void listIndexSelectsAnEntry()
    {
        ComboXP combo;
        combo.addItems({QStringLiteral("MP4"), QStringLiteral("AVI")});
        QSignalSpy changes(&combo, &ComboXP::Change);
        combo.setListIndex(1);
        QCOMPARE(combo.text(), QStringLiteral("AVI"));
        QCOMPARE(changes.count(), 1);
        combo.setListIndex(7);
        QCOMPARE(combo.text(), QString());
        QCOMPARE(changes.count(), 2);
    }
};

QTEST_MAIN(ComboXPTest)
#include "ComboXPTest.moc"
