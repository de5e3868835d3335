#include "widgets/VellCommonDialog.h"

#include <QTest>

namespace {

// Records what a picker was asked and answers with a prepared choice.
class ScriptedPickers : public FileDialogBackend {
public:
    QString answer;
    QString title, initial, filter, kind;

    QString openFile(QWidget*, const QString& t, const QString& i, const QString& f) override
    {
        return record(QStringLiteral("open"), t, i, f);
    }
    QString saveFile(QWidget*, const QString& t, const QString& i, const QString& f) override
    {
        return record(QStringLiteral("save"), t, i, f);
    }
    QString folder(QWidget*, const QString& t, const QString& i) override
    {
        return record(QStringLiteral("folder"), t, i, QString());
    }

private:
    QString record(const QString& k, const QString& t, const QString& i, const QString& f)
    {
        kind = k;
        title = t;
        initial = i;
        filter = f;
        return answer;
    }
};

} // namespace

class VellCommonDialogTest : public QObject {
    Q_OBJECT

private slots:
    void filterBecomesQtFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("media list") << QStringLiteral("ALL Files|*.flv;*.f4v;*.mp4;")
                                    << QStringLiteral("ALL Files (*.flv *.f4v *.mp4)");
        QTest::newRow("lone pattern") << QStringLiteral("*.exe") << QStringLiteral("*.exe (*.exe)");
        QTest::newRow("two entries") << QStringLiteral("Video|*.mp4|Audio|*.mp3;*.wav")
                                     << QStringLiteral("Video (*.mp4);;Audio (*.mp3 *.wav)");
        QTest::newRow("none") << QString() << QString();
    }
    void filterBecomesQtFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(VellCommonDialog::toQtFilter(filter), expected);
    }

    void saveStartsAtTheProposedFile()
    {
        auto pickers = std::make_shared<ScriptedPickers>();
        pickers->answer = QStringLiteral("/home/u/setup.exe");
        VellCommonDialog dialog;
        dialog.setBackend(pickers);
        dialog.setFilter(QStringLiteral("*.exe"));
        dialog.setDialogTitle(QStringLiteral("Save Update File to:"));
        dialog.setFileName(QStringLiteral("/opt/tidewatch/setup.exe"));
        QCOMPARE(dialog.ShowSave(), QStringLiteral("/home/u/setup.exe"));
        QCOMPARE(pickers->kind, QStringLiteral("save"));
        QCOMPARE(pickers->title, QStringLiteral("Save Update File to:"));
        QCOMPARE(pickers->initial, QStringLiteral("/opt/tidewatch/setup.exe"));
        QCOMPARE(pickers->filter, QStringLiteral("*.exe (*.exe)"));
        QCOMPARE(dialog.fileName(), QStringLiteral("/home/u/setup.exe"));
    }

    void openStartsInTheInitialFolder()
    {
        auto pickers = std::make_shared<ScriptedPickers>();
        VellCommonDialog dialog;
        dialog.setBackend(pickers);
        dialog.setInitDir(QStringLiteral("/media/videos"));
        dialog.setFileName(QStringLiteral("clip.flv"));
        QCOMPARE(dialog.ShowOpen(), QString());
        QCOMPARE(pickers->initial, QStringLiteral("/media/videos/clip.flv"));
        // A cancelled picker keeps the old name.
        QCOMPARE(dialog.fileName(), QStringLiteral("clip.flv"));
    }

    void folderBrowserAnswersEmptyWhenCancelled()
    {
        auto pickers = std::make_shared<ScriptedPickers>();
        VellCommonDialog::setDefaultBackend(pickers);
        VellCommonDialog dialog;
        dialog.setInitDir(QStringLiteral("/home/u"));
        pickers->answer = QStringLiteral("/home/u/Videos");
        QCOMPARE(dialog.ShowFolder(), QStringLiteral("/home/u/Videos"));
        QCOMPARE(pickers->kind, QStringLiteral("folder"));
        QCOMPARE(pickers->initial, QStringLiteral("/home/u"));
        pickers->answer.clear();
        QCOMPARE(dialog.ShowFolder(), QString());
        VellCommonDialog::setDefaultBackend(nullptr);
    }
};

QTEST_MAIN(VellCommonDialogTest)
#include "VellCommonDialogTest.moc"
