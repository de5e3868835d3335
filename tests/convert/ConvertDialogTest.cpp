// The conversion dialog and the jobs it hands over, end to end with the real converter.
#include "MediaFixtures.h"

#include "jobs/JobQueue.h"
#include "jobs/JobStatus.h"
#include "jobs/NewJobRow.h"
#include "convert/AVC.h"
#include "convert/AVCCTL.h"
#include "convert/ConvertJob.h"
#include "convert/ConvertParams.h"
#include "convert/ConvertOpener.h"
#include "convert/frmConvertnew.h"
#include "platform/FileNames.h"
#include "platform/ProgramFolder.h"
#include "widgets/ComboXP.h"
#include "widgets/TextEX.h"
#include "widgets/VellCommonDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pickers that answer what the test chose; an empty answer is a cancelled picker.
class ScriptedPickers : public FileDialogBackend {
public:
    QString file;
    QString folderAnswer;
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folder(QWidget*, const QString&, const QString&) override { return folderAnswer; }
};

} // namespace

class ConvertDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<JobQueue> m_queue;
    JobListModel* m_jobs = nullptr;
    JobQueue* m_scheduler = nullptr;
    QString m_out;
    // Every status each row showed, in order.
    QHash<QString, QStringList> m_statuses;
    int m_dialogsLeftOpen = 0;

    JobQueue& host() { return *m_queue; }

    QString dirPath(const QString& name) const { return m_dir->path() + u'/' + name; }

    // Opens the dialog on input, lets it choose WMV (the first format) and presses Convert.
    QString convertThroughDialog(const QString& input)
    {
        auto* dialog = new frmConvertnew(host(), m_out);
        dialog->show();
        dialog->SetInputFile(input);
        const int before = m_jobs->count();
        dialog->btnConvert_Click();
        if (dialog->isVisible()) {
            ++m_dialogsLeftOpen;
            dialog->close();
        }
        return m_jobs->count() > before ? m_jobs->keyAt(m_jobs->count() - 1) : QString();
    }

    QString status(const QString& key) const { return m_jobs->cell(key, JobColumn::Status); }

private slots:
    void init()
    {
        ProgramFolder::setPath(TW_PROGRAM_DIR);
        m_dir = std::make_unique<QTemporaryDir>();
        m_out = m_dir->path() + "/out/";
        QDir().mkpath(m_out);
        m_queue = std::make_unique<JobQueue>();
        m_queue->setRunnerFactory(ConvertJob::kKind, ConvertJob::factory());
        m_jobs = &m_queue->jobs();
        m_scheduler = m_queue.get();
        m_statuses.clear();
        m_dialogsLeftOpen = 0;
        connect(m_jobs, &JobListModel::rowChanged, this, [this](const QString& key, JobColumn column) {
            if (column != JobColumn::Status)
                return;
            QStringList& seen = m_statuses[key];
            const QString now = m_jobs->cell(key, JobColumn::Status);
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        });
    }

    void cleanup()
    {
        QCOMPARE(m_dialogsLeftOpen, 0);
        // The queue's runners go with it, before the list they write to.
        m_queue.reset();
        m_dir.reset();
        ProgramFolder::setPath(QString());
    }

    void sizeAndPercentTexts()
    {
        const qint64 mib = 1024 * 1024;
        QCOMPARE(ConvertJob::InputSizeText(mib * 56 / 10), QString("6.00MB"));
        QCOMPARE(ConvertJob::InputSizeText(mib * 5 / 2), QString("2.00MB"));
        QCOMPARE(ConvertJob::InputSizeText(mib * 7 / 2), QString("4.00MB"));
        QCOMPARE(ConvertJob::Percent(0, 1), 1);
        QCOMPARE(ConvertJob::Percent(300, 360), 100);
        QCOMPARE(ConvertJob::Percent(200, 50), 25);
        QCOMPARE(ConvertJob::Percent(3, 1), 33);
    }

    void inputAndFolderRules()
    {
        frmConvertnew dialog(host(), m_dir->path() + "/my*videos");
        QCOMPARE(dialog.windowTitle(), QString("Creat New Convert"));
        QCOMPARE(dialog.txtOutputPath->text(), m_dir->path() + "/my_videos/");
        QCOMPARE(dialog.ComboConvertType->count(), 26);
        QCOMPARE(dialog.ComboConvertType->text(), QString());

        dialog.SetInputFile("/v/clip.flv");
        QCOMPARE(dialog.ComboConvertType->text(), QString("WMV - Windows Media Video (*.wmv)"));
        dialog.ComboConvertType->setText("-----------------Portable Devices----------------");
        QCOMPARE(dialog.ComboConvertType->text(), QString("WMV - Windows Media Video (*.wmv)"));

        dialog.SetInputFile("/v/song.MP3");
        QCOMPARE(dialog.ComboConvertType->count(), 4);
        QCOMPARE(dialog.ComboConvertType->text(), QString("MP3 - MPEG Layer-3 Audio (*.mp3)"));
        // A later video input keeps the audio list.
        dialog.SetInputFile("/v/clip.flv");
        QCOMPARE(dialog.ComboConvertType->count(), 4);

        auto pickers = std::make_shared<ScriptedPickers>();
        dialog.VellCommonDialog1->setBackend(pickers);
        pickers->file = "/v/talk.wma";
        dialog.Command_addfile_Click();
        QCOMPARE(dialog.txtInputFile->text(), QString("/v/talk.wma"));
        QCOMPARE(dialog.ComboConvertType->text(), QString("MP3 - MPEG Layer-3 Audio (*.mp3)"));

        pickers->folderAnswer = " /x/a?b ";
        dialog.BtnBrowse_Click();
        QCOMPARE(dialog.txtOutputPath->text(), QString("/x/a_b/"));
        pickers->folderAnswer = "  ";
        dialog.BtnBrowse_Click();
        QCOMPARE(dialog.txtOutputPath->text(), m_dir->path() + "/my_videos/");
    }

    void theOpenerShowsTheDialogAndStartAgainConvertsIntoTheSameOutput()
    {
        int jobListShown = 0;
        {
            ConvertOpener opener(host(), [this] { return m_out; }, [&] { ++jobListShown; });
            QPointer<frmConvertnew> empty = opener.Open();
            QVERIFY(empty && empty->isVisible());
            QCOMPARE(empty->txtInputFile->text(), QString());
            QCOMPARE(empty->txtOutputPath->text(), m_out);
            empty->close();

            const QString input = dirPath("clip.flv");
            QVERIFY(MediaFixtures::makeClip(input, 1));
            QPointer<frmConvertnew> selected = opener.Open(input);
            QCOMPARE(selected->txtInputFile->text(), input);
            QCOMPARE(selected->ComboConvertType->text(), QString("WMV - Windows Media Video (*.wmv)"));
            m_scheduler->setMaxSimultaneousJobs(1);
            selected->btnConvert_Click();
            QCOMPARE(jobListShown, 1);
            QTRY_COMPARE_WITH_TIMEOUT(status(m_jobs->keyAt(0)), JobStatus::kFinished, 30000);
        }
        // The queue restarts the row without any dialog, into the output it reserved.
        const QString key = m_jobs->keyAt(0);
        QFile::resize(m_out + "clip(1).wmv", 0);
        m_statuses.clear();
        QVERIFY(m_scheduler->Start(key));
        QTRY_COMPARE_WITH_TIMEOUT(status(key), JobStatus::kFinished, 30000);
        QCOMPARE(m_statuses.value(key).first(), JobStatus::kPreparing);
        QCOMPARE(m_jobs->cell(key, JobColumn::Name), QString("clip(1).wmv"));
        QVERIFY(QFileInfo(m_out + "clip(1).wmv").size() > 0);
        QCOMPARE(QDir(m_out).entryList(QDir::Files), QStringList{"clip(1).wmv"});
    }

    void aPendingRowWhoseInputIsGoneFails()
    {
        JobEntry row = NewJobRow{ConvertJob::kKind, "gone(1).wmv", "1.00MB", m_out, kDash, dirPath("gone.flv"),
                                 "WMV - Windows Media Video (*.wmv)", std::make_shared<ConvertParams>(dirPath("gone.flv"))}
                           .row();
        const QString key = row.Key = m_jobs->newKey();
        m_jobs->addEntry(row);
        m_jobs->setStatus(key, JobStatus::Kind::Pending);
        m_scheduler->DoNextJob();
        QCOMPARE(status(key), JobStatus::kFailed);
        QVERIFY(m_jobs->status(key).reason().contains("gone.flv"));
        QCOMPARE(m_scheduler->ProcessCount(), 0);
    }

    void convertWithoutAnInputDoesNothing()
    {
        frmConvertnew dialog(host(), m_out);
        dialog.show();
        dialog.SetInputFile(dirPath("missing.flv"));
        dialog.btnConvert_Click();
        QCOMPARE(m_jobs->count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(QDir(m_out).isEmpty());
    }

    void aJobRunsFromPreparingToFinished()
    {
        m_scheduler->setMaxSimultaneousJobs(1);
        const QString input = dirPath("clip.flv");
        QVERIFY(MediaFixtures::makeClip(input, 2));

        const QString key = convertThroughDialog(input);
        QVERIFY(!key.isEmpty());
        QCOMPARE(status(key), JobStatus::kPreparing);
        QCOMPARE(m_jobs->cell(key, JobColumn::Name), QString("clip(1).wmv"));
        QCOMPARE(m_jobs->cell(key, JobColumn::Path), m_out);
        QCOMPARE(m_jobs->cell(key, JobColumn::OrignalName), input);
        QCOMPARE(m_jobs->cell(key, JobColumn::ConvertType), QString("WMV - Windows Media Video (*.wmv)"));
        QCOMPARE(m_jobs->cell(key, JobColumn::ActionType), QString("Convert"));
        QCOMPARE(m_jobs->cell(key, JobColumn::URL), QString(" - "));
        QCOMPARE(m_jobs->cell(key, JobColumn::SizeSave), ConvertJob::InputSizeText(QFileInfo(input).size()));
        QCOMPARE(m_scheduler->ProcessCount(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(status(key), JobStatus::kFinished, 30000);
        const QStringList seen = m_statuses.value(key);
        QCOMPARE(seen.first(), JobStatus::kPreparing);
        QCOMPARE(seen.value(1), QString("Converting (1%)"));
        QVERIFY2(seen.size() >= 4 && seen[seen.size() - 2].startsWith("Converting (") && seen[seen.size() - 2] != seen[1],
                 qPrintable(seen.join(" | ")));
        QCOMPARE(seen.last(), QString("Finished! "));

        const QString size = MegabytesText(QFileInfo(m_out + "clip(1).wmv").size());
        QVERIFY(QFileInfo(m_out + "clip(1).wmv").size() > 0);
        QCOMPARE(m_jobs->cell(key, JobColumn::Size), size);
        QCOMPARE(m_jobs->cell(key, JobColumn::Completed), size);
        QCOMPARE(m_scheduler->ProcessCount(), 0);
        QCOMPARE(m_scheduler->runner(key), nullptr);
    }

    void aJobBeyondTheSlotLimitWaitsAndStartsWhenTheSlotFrees()
    {
        m_scheduler->setMaxSimultaneousJobs(1);
        const QString input = dirPath("clip.flv");
        QVERIFY(MediaFixtures::makeClip(input, 2));

        const QString first = convertThroughDialog(input);
        const QString second = convertThroughDialog(input);
        QCOMPARE(status(first), JobStatus::kPreparing);
        QCOMPARE(status(second), JobStatus::kPending);
        QCOMPARE(m_jobs->cell(second, JobColumn::Name), QString("clip(2).wmv"));
        QCOMPARE(m_scheduler->runner(second), nullptr);
        // Only the reserved, empty output of the waiting job exists for it.
        QCOMPARE(QFileInfo(m_out + "clip(2).wmv").size(), 0);
        QCOMPARE(QDir(m_out).entryList(QDir::Files), (QStringList{"clip(1).wmv", "clip(2).wmv"}));

        QTRY_COMPARE_WITH_TIMEOUT(status(first), JobStatus::kFinished, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(status(second), JobStatus::kFinished, 30000);
        QCOMPARE(m_statuses.value(second).first(), JobStatus::kPending);
        QVERIFY(m_statuses.value(second).contains(JobStatus::kPreparing));
        QCOMPARE(m_jobs->cell(second, JobColumn::Name), QString("clip(2).wmv"));
        QVERIFY(QFileInfo(m_out + "clip(2).wmv").size() > 0);
        QCOMPARE(QDir(m_out).entryList(QDir::Files), (QStringList{"clip(1).wmv", "clip(2).wmv"}));
        QCOMPARE(m_scheduler->ProcessCount(), 0);
    }

    void aFailedConversionShowsFailedAndLetsTheNextJobRun()
    {
        m_scheduler->setMaxSimultaneousJobs(1);
        const QString broken = dirPath("broken.flv");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no media here");
        file.close();
        const QString input = dirPath("clip.flv");
        QVERIFY(MediaFixtures::makeClip(input, 1));

        const QString failing = convertThroughDialog(broken);
        const QString next = convertThroughDialog(input);
        QCOMPARE(status(next), JobStatus::kPending);
        QTRY_COMPARE_WITH_TIMEOUT(status(failing), JobStatus::kFailed, 30000);
        QCOMPARE(m_jobs->status(failing).reason(), AVC::FailedText());
        QTRY_COMPARE_WITH_TIMEOUT(status(next), JobStatus::kFinished, 30000);
        QCOMPARE(m_scheduler->ProcessCount(), 0);
    }

    void aStopWhilePreparingCancelsTheJob()
    {
        m_scheduler->setMaxSimultaneousJobs(2);
        const QString input = dirPath("long.flv");
        QVERIFY(MediaFixtures::makeClip(input, 2));
        const QString key = convertThroughDialog(input);
        // Stop before the run starts and while the row still says "Preparing...".
        m_scheduler->Stop(key);
        QCOMPARE(status(key), JobStatus::kCancelled);
        QCOMPARE(m_scheduler->ProcessCount(), 0);
        QTest::qWait(400);
        QCOMPARE(status(key), JobStatus::kCancelled);
        QVERIFY(!m_statuses.value(key).contains(JobStatus::kFinished));
        QCOMPARE(QFileInfo(m_out + "long(1).wmv").size(), 0);
    }
};

QTEST_MAIN(ConvertDialogTest)
#include "ConvertDialogTest.moc"
