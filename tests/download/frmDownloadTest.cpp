#include "download/frmDownload.h"

#include "MainWindowSide.h"
#include "jobs/JobStatus.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloadJob.h"
#include "download/PartialFile.h"
#include "download/RemoteParams.h"
#include "download/ResumeRecords.h"
#include "download/StringOperation.h"
#include "download/stream/StreamInfo.h"
#include "download/stream/StreamParams.h"
#include "platform/ProgramFolder.h"
#include "support/LocalHttpServer.h"
#include "support/VisibleWindows.h"
#include "widgets/ComboXP.h"
#include "widgets/TextEX.h"
#include "widgets/VellCommonDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString sep = QDir::separator();

// Answers the folder browser with a fixed choice ("" = cancelled).
class ChosenFolder : public FileDialogBackend {
public:
    explicit ChosenFolder(QString folder) : m_folder(std::move(folder)) {}
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folder(QWidget*, const QString&, const QString&) override { return m_folder; }

private:
    QString m_folder;
};

QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemText(i));
    return list;
}

// Lets deferred deletions run so a closed dialog is really gone.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void touch(const QString& path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}

// A read HLS master of 10 s with two qualities, the higher one first.
StreamInfo twoQualities()
{
    StreamInfo info;
    info.address = QUrl(QStringLiteral("http://cdn.example.com/show/master.m3u8?token=1"));
    info.duration = 10;
    for (const auto& [width, height, rate] : {std::tuple{1280, 720, 2400000}, std::tuple{640, 360, 800000}}) {
        StreamQuality q;
        q.width = width;
        q.height = height;
        q.bandwidth = rate;
        q.playlist = QUrl(QStringLiteral("http://cdn.example.com/show/%1p.m3u8").arg(height));
        info.qualities.append(q);
    }
    // The lower one takes its audio from a group of two languages, French the default.
    StreamQuality& low = info.qualities.last();
    for (const char* language : {"en", "fr"}) {
        const QUrl audio(QStringLiteral("http://cdn.example.com/show/audio-%1.m3u8").arg(QLatin1String(language)));
        low.audios.append({QString::fromLatin1(language), {}, audio, qstrcmp(language, "fr") == 0});
        if (low.audios.last().isDefault)
            low.audioPlaylist = audio;
    }
    return info;
}

} // namespace

class frmDownloadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<MainWindowSide> main;

    // A dialog as the size filter opens it.
    frmDownload* offer(const QString& url, const QString& sizeText = QStringLiteral("File Size:0.95MB"))
    {
        auto* dialog = new frmDownload(main->host);
        dialog->setUrl(url);
        dialog->setFileSizeText(sizeText);
        dialog->OfferKey = QStringLiteral("Key7");
        dialog->show();
        return dialog;
    }

private slots:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        ProgramFolder::setPath(tmp->path() + sep + QStringLiteral("app"));
        main = std::make_unique<MainWindowSide>(tmp->path());
        VellCommonDialog::setDefaultBackend(nullptr);
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmDownload*>(w))
                delete w;
        }
        main.reset();
        tmp.reset();
    }

    void aStreamOffersItsQualitiesAndTheChosenOnesEstimate()
    {
        auto* dialog = new frmDownload(main->host);
        dialog->setStream(twoQualities(), QStringLiteral("Harbour Lights"));
        dialog->show();
        QVERIFY(dialog->ComboQuality->isVisible());
        QCOMPARE(items(dialog->ComboQuality), (QStringList{QStringLiteral("1280x720, 2.40 Mbps"), QStringLiteral("640x360, 800 kbps")}));
        QCOMPARE(dialog->ComboQuality->text(), QStringLiteral("1280x720, 2.40 Mbps"));
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:~2.86MB (estimate)"));
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("Harbour Lights.mp4"));
        QVERIFY(!dialog->lblNote->isVisible());
        QVERIFY2(!dialog->ComboAudio->isVisible(), "the first quality has its audio in its segments");
        dialog->ComboQuality->setListIndex(1);
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:~0.95MB (estimate)"));
        // The lower quality's group has two languages: the box comes with the default chosen.
        QVERIFY(dialog->ComboAudio->isVisible());
        QCOMPARE(items(dialog->ComboAudio), (QStringList{QStringLiteral("English (en)"), QStringLiteral("French (fr)")}));
        QCOMPARE(dialog->ComboAudio->text(), QStringLiteral("French (fr)"));
        dialog->ComboAudio->setListIndex(0);
        // The dialog's height follows the rows it shows.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(dialog->height() >= dialog->sizeHint().height());

        // Download submits a stream row with the chosen quality and the page's headers.
        dialog->RequestHeaders = {{"Cookie", "tw=1"}, {"Referer", "https://page.example/"}};
        dialog->Check_downloadnow->setChecked(false);
        dialog->CmdStartDownload->click();
        QCOMPARE(main->jobs.count(), 1);
        const auto row = main->jobs.entry(main->jobs.keyAt(0));
        QVERIFY(row);
        QCOMPARE(row->ActionType, QStringLiteral("Stream"));
        QCOMPARE(row->URL, QStringLiteral("http://cdn.example.com/show/master.m3u8?token=1"));
        QVERIFY(row->params<StreamParams>());
        QCOMPARE(row->params<StreamParams>()->quality(), QStringLiteral("640x360, 800 kbps"));
        QCOMPARE(row->params<StreamParams>()->audio(), QStringLiteral("en"));
        QCOMPARE(row->requestHeaders(), (JobHeaders{{"Cookie", "tw=1"}, {"Referer", "https://page.example/"}}));
        QCOMPARE(row->Name, QStringLiteral("Harbour Lights.mp4"));
        QCOMPARE(row->Path, main->downloadPath);
    }

    void aStreamWithoutAChoiceLiveOrProtectedSaysSo_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("note");
        QTest::newRow("plain") << false << false << QStringLiteral("File Size:~2.86MB (estimate)") << QString();
        QTest::newRow("live") << true << false << QStringLiteral("File Size:live")
                              << QStringLiteral("Live stream: it is recorded until you press Stop.");
        QTest::newRow("protected") << false << true << QStringLiteral("File Size:~2.86MB (estimate)")
                                   << QStringLiteral("This stream is protected (DRM) and cannot be saved.");
    }

    void aStreamWithoutAChoiceLiveOrProtectedSaysSo()
    {
        QFETCH(bool, live);
        QFETCH(bool, isProtected);
        QFETCH(QString, sizeText);
        QFETCH(QString, note);
        StreamInfo info = twoQualities();
        info.qualities.removeLast();
        info.live = live;
        info.isProtected = isProtected;
        auto* dialog = new frmDownload(main->host);
        dialog->setStream(info, QString());
        dialog->show();
        QVERIFY(!dialog->ComboQuality->isVisible());
        QCOMPARE(dialog->lblFileSize->text(), sizeText);
        QCOMPARE(dialog->lblNote->isVisible(), !note.isEmpty());
        QCOMPARE(dialog->lblNote->text(), note);
        // Without a page title the address names it: folder and playlist, never the query.
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("example_show_master.mp4"));
        QCOMPARE(dialog->CmdStartDownload->isEnabled(), !isProtected);
        saveShot(dialog, QStringLiteral("stream-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (!isProtected)
            return;
        // Neither Enter nor the handler starts a protected stream.
        QTest::keyClick(dialog, Qt::Key_Return);
        dialog->CmdStartDownload_Click();
        QCOMPARE(main->jobs.count(), 0);
        QVERIFY(dialog->isVisible());
    }

    // A dialog is built while other reads may finish: building it runs none of their events.
    void whereToDownloadIsOfferedWhenAnEngineIsSet_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("byDefault");
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("kind");
        QTest::newRow("no engine: is the choice left out?") << QString() << true << false << "Download";
        QTest::newRow("an engine not used by default: is this computer chosen?")
            << "http://nas.local:6800/jsonrpc" << false << false << "Download";
        QTest::newRow("an engine used by default: does the file go there?")
            << "ws://nas.local:6800/jsonrpc" << true << false << "Remote";
        QTest::newRow("a stream: does it stay on this computer, and does the dialog say so?")
            << "http://nas.local:6800/jsonrpc" << true << true << "Stream";
    }

    void whereToDownloadIsOfferedWhenAnEngineIsSet()
    {
        QFETCH(QString, engine);
        QFETCH(bool, byDefault);
        QFETCH(bool, stream);
        QFETCH(QString, kind);
        main->settings.RemoteAddress = engine;
        main->settings.RemoteByDefault = byDefault;
        frmDownload* dialog = nullptr;
        if (stream) {
            dialog = new frmDownload(main->host);
            dialog->setStream(twoQualities(), QStringLiteral("Harbour Lights"));
            dialog->show();
        } else {
            dialog = offer(QStringLiteral("http://media.example.com/clip.mp4"));
        }
        QCOMPARE(dialog->ComboWhere->isVisible(), !engine.isEmpty());
        QCOMPARE(dialog->ComboWhere->isEnabled(), !stream);
        QCOMPARE(dialog->lblLocalOnly->isVisible(), stream);
        QCOMPARE(dialog->ComboTargetPath->isEnabled(), kind != QStringLiteral("Remote"));

        const QString name = dialog->proposedFileName();
        dialog->RequestHeaders = {{"Cookie", "tw=1"}};
        dialog->Check_downloadnow->setChecked(false);
        dialog->CmdStartDownload->click();
        QCOMPARE(main->jobs.count(), 1);
        const auto row = main->jobs.entry(main->jobs.keyAt(0));
        QCOMPARE(row->ActionType, kind);
        QCOMPARE(row->requestHeaders(), (JobHeaders{{"Cookie", "tw=1"}}));
        if (kind != QStringLiteral("Remote"))
            return;
        QVERIFY(row->params<RemoteParams>());
        QVERIFY(RemoteParams::isGid(row->params<RemoteParams>()->gid()));
        QCOMPARE(row->Name, name);
        QCOMPARE(row->Path, QStringLiteral("Remote engine: ") + engine);
    }

    void buildingTheDialogRunsNoOtherEvents()
    {
        bool ran = false;
        QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
        offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        offer(QStringLiteral("http://www.example.com/a/song.mp3"));
        auto* stream = new frmDownload(main->host);
        stream->setStream(twoQualities(), QStringLiteral("Harbour Lights"));
        stream->show();
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void showsItsControlsAndProposesDefaults()
    {
        main->downloadImmediately = true;
        QPointer<frmDownload> dialog = offer(QStringLiteral("http://www.example.com/v/clip1234.flv"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Creat New Download"));
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());

        QStringList labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels.append(label->text());
        for (const char* caption : {"Format:", "Save  to:", "File name:"})
            QVERIFY2(labels.contains(QString::fromLatin1(caption)), caption);
        QCOMPARE(dialog->BtnBrowse->text(), QStringLiteral("Browse"));
        QCOMPARE(dialog->CmdStartDownload->text(), QStringLiteral("Download"));
        QCOMPARE(dialog->CmdCancelDownload->text(), QStringLiteral("Cancel"));
        QVERIFY(dialog->CmdStartDownload->isDefault());
        QCOMPARE(dialog->Check_downloadnow->text(), QStringLiteral("Download immediately"));
        QVERIFY(dialog->Check_downloadnow->isChecked());
        QVERIFY(!dialog->lblURL->isVisible());

        QCOMPARE(dialog->txtSaveName->text(), QStringLiteral("example_ip1234"));
        QCOMPARE(dialog->txtSaveName->tag(), QStringLiteral("flv"));
        QCOMPARE(dialog->lblFileSize->text(), QStringLiteral("File Size:0.95MB"));

        const QString original = QStringLiteral("Original Format(No Conversion)(*.flv)");
        QCOMPARE(dialog->ComboConvertType->text(), original);
        const QStringList formats = items(dialog->ComboConvertType);
        QCOMPARE(formats.first(), original);
        QVERIFY(formats.size() > 20);
        QVERIFY(formats.at(1).contains(QStringLiteral("----")));

        QCOMPARE(dialog->ComboTargetPath->text(), main->downloadPath);
        QCOMPARE(items(dialog->ComboTargetPath), main->targetFolders);
        const QString disk = dialog->lblDiskSpace->text();
        QVERIFY2(disk.startsWith(QStringLiteral("Disk Space:")) && disk.endsWith(QStringLiteral("GB")), qPrintable(disk));
        QVERIFY(disk != QStringLiteral("Disk Space:0GB"));
    }

    void audioAddressOffersTheAudioFormats()
    {
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/a/song.mp3"));
        QCOMPARE(items(dialog->ComboConvertType),
                 (QStringList{QStringLiteral("Original Format(No Conversion)(*.mp3)"),
                              QStringLiteral("MP3 - MPEG Layer-3 Audio (*.mp3)"), QStringLiteral("WAV - Waveform Audio (*.wav)"),
                              QStringLiteral("AAC - Advanced Audio Coding (*.aac)"),
                              QStringLiteral("AC3 - Dolby Digital AC-3 (*.ac3)")}));
    }

    void headingOfTheFormatListIsNeverChosen()
    {
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        const QStringList formats = items(dialog->ComboConvertType);
        int heading = 1;
        while (heading < formats.size() && !formats.at(heading).contains(QStringLiteral("----")))
            ++heading;
        QVERIFY(heading + 1 < formats.size());
        dialog->ComboConvertType->setListIndex(heading);
        QCOMPARE(dialog->ComboConvertType->text(), formats.first());
        dialog->ComboConvertType->setListIndex(heading + 1);
        QCOMPARE(dialog->ComboConvertType->text(), formats.at(heading + 1));
    }

    void enterAcceptsAndWritesTheRow()
    {
        QPointer<frmDownload> dialog = offer(QStringLiteral("http://www.example.com/v/clip1234.flv"));
        QTest::keyClick(dialog->txtSaveName, Qt::Key_Return);

        QCOMPARE(main->jobs.count(), 1);
        const QString key = main->jobs.keyAt(0);
        QCOMPARE(dialog->FileKey, key);
        const JobEntry row = *main->jobs.entry(key);
        QCOMPARE(row.Name, QStringLiteral("example_ip1234.flv"));
        QCOMPARE(row.OrignalName, row.Name);
        QCOMPARE(row.Path, main->downloadPath);
        QCOMPARE(row.URL, QStringLiteral("http://www.example.com/v/clip1234.flv"));
        QCOMPARE(row.ConvertType, QStringLiteral("Original Format(No Conversion)(*.flv)"));
        QCOMPARE(row.Size, QStringLiteral("0.95MB"));
        QCOMPARE(row.SizeSave, QStringLiteral("0.95MB"));
        QCOMPARE(row.ActionType, QStringLiteral("Download"));
        // "Download immediately" was off: the row waits for the user, no job runs.
        QCOMPARE(row.Status.text(), JobStatus::kCancelled);
        QCOMPARE(main->queue.ProcessCount(), 0);
        QCOMPARE(main->forgottenOffers, QStringList{QStringLiteral("Key7")});
        QCOMPARE(main->jobListShown, 1);
        QCOMPARE(main->lastRowSelections, 1);
        QCOMPARE(main->downloadImmediately, false);
        settle();
        QVERIFY(dialog.isNull());
    }

    void escCancelsAndTheCloseBoxKeepsTheOffer()
    {
        QPointer<frmDownload> cancelled = offer(QStringLiteral("http://www.example.com/v/a.flv"));
        QTest::keyClick(cancelled->txtSaveName, Qt::Key_Escape);
        settle();
        QVERIFY(cancelled.isNull());
        QCOMPARE(main->forgottenOffers, QStringList{QStringLiteral("Key7")});

        QPointer<frmDownload> closed = offer(QStringLiteral("http://www.example.com/v/b.flv"));
        closed->close();
        settle();
        QVERIFY(closed.isNull());
        QCOMPARE(main->forgottenOffers.size(), 1);
        QCOMPARE(main->jobs.count(), 0);
    }

    void existingFileIsRenamedOrOverwritten_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("rename, name taken") << int(AppSettings::Rename) << QStringList{"clip.flv"} << "clip(1).flv";
        QTest::newRow("rename, (1) taken too")
            << int(AppSettings::Rename) << QStringList{"clip.flv", "clip(1).flv"} << "clip(2).flv";
        QTest::newRow("rename, name free") << int(AppSettings::Rename) << QStringList{"clip(1).flv"} << "clip.flv";
        QTest::newRow("overwrite") << int(AppSettings::Overwrite) << QStringList{"clip.flv"} << "clip.flv";
    }

    void existingFileIsRenamedOrOverwritten()
    {
        QFETCH(int, action);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        main->settings.FileExistsAction = action;
        for (const QString& file : existing)
            touch(main->downloadPath + file);
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        dialog->txtSaveName->setText(QStringLiteral("clip"));
        dialog->CmdStartDownload->click();
        QCOMPARE(main->jobs.cell(main->jobs.keyAt(0), JobColumn::Name), name);
    }

    void typedNameStaysInTheChosenFolder()
    {
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        dialog->txtSaveName->setText(QStringLiteral("../up"));
        dialog->CmdStartDownload->click();
        // No hidden file either: the leading dots go.
        QCOMPARE(main->jobs.cell(main->jobs.keyAt(0), JobColumn::Name), QStringLiteral("_up.flv"));
    }

    void clearOffersTheProgramsDownloadFolder()
    {
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        dialog->ComboTargetPath->setListIndex(dialog->ComboTargetPath->findText(QStringLiteral("Clear")));
        const QString folder = ProgramFolder::path() + QStringLiteral("Download") + sep;
        const QStringList expected{folder, QStringLiteral("Clear")};
        QCOMPARE(dialog->ComboTargetPath->text(), folder);
        QCOMPARE(items(dialog->ComboTargetPath), expected);
        QCOMPARE(main->targetFolders, expected);
        QVERIFY(dialog->lblDiskSpace->text().startsWith(QStringLiteral("Disk Space:")));
    }

    void browseTakesTheChosenFolder()
    {
        const QString chosen = tmp->path() + sep + QStringLiteral("Chosen");
        VellCommonDialog::setDefaultBackend(std::make_shared<ChosenFolder>(QStringLiteral("  ") + chosen + QStringLiteral(" ")));
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        dialog->BtnBrowse->click();
        QCOMPARE(dialog->ComboTargetPath->text(), chosen + sep);
        const QStringList expected{chosen + sep, main->downloadPath, QStringLiteral("Clear")};
        QCOMPARE(items(dialog->ComboTargetPath), expected);
        QCOMPARE(main->targetFolders, expected);
        // A later dialog offers the same folders.
        frmDownload* next = offer(QStringLiteral("http://www.example.com/v/other.flv"));
        QCOMPARE(items(next->ComboTargetPath), expected);
    }

    void cancelledBrowserPutsTheDefaultFolderBack()
    {
        VellCommonDialog::setDefaultBackend(std::make_shared<ChosenFolder>(QString()));
        frmDownload* dialog = offer(QStringLiteral("http://www.example.com/v/clip.flv"));
        dialog->BtnBrowse->click();
        QCOMPARE(dialog->ComboTargetPath->text(), main->settings.DefaultLocation + sep);
        QCOMPARE(main->targetFolders, (QStringList{main->downloadPath, QStringLiteral("Clear")}));
    }

    void anAcceptedDownloadRunsToItsEndWithoutItsDialog()
    {
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = LocalHttpServer::patternBody(300000);
        server.serve("/v/clip.flv", CannedReply::sized(body));
        main->downloadImmediately = true;

        QPointer<frmDownload> dialog = offer(server.url(QStringLiteral("/v/clip.flv")).toString());
        dialog->txtSaveName->setText(QStringLiteral("clip"));
        dialog->CmdStartDownload->click();
        const QString key = dialog->FileKey;
        settle();
        QVERIFY(dialog.isNull());
        QCOMPARE(main->jobs.cell(key, JobColumn::Status), JobStatus::kConnecting);
        QVERIFY(main->queue.runner(key));
        QCOMPARE(main->runnersStarted, 1);

        QTRY_COMPARE_WITH_TIMEOUT(main->jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 20000);
        QFile file(main->downloadPath + QStringLiteral("clip.flv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(main->queue.ProcessCount(), 0);
    }

    // A transfer stopped by the end of an earlier run leaves its partial file and the record
    // of its address beside it; offered again, the same address continues it under its name.
    void aPartialFileOfTheSameAddressIsContinuedUnderItsName_data()
    {
        QTest::addColumn<bool>("sameAddress");
        QTest::addColumn<QString>("name");
        QTest::newRow("same address") << true << "clip.flv";
        QTest::newRow("another address") << false << "clip(1).flv";
    }

    void aPartialFileOfTheSameAddressIsContinuedUnderItsName()
    {
        QFETCH(bool, sameAddress);
        QFETCH(QString, name);
        LocalHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = LocalHttpServer::patternBody(300000);
        server.serve("/v/clip.flv", CannedReply::ranged(body, "\"c1\""));
        main->downloadImmediately = true;
        const QString url = server.url(QStringLiteral("/v/clip.flv")).toString();
        const QString left = main->downloadPath + QStringLiteral("clip.flv");
        QFile partial(PartialFile::pathOf(left));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(body.left(120000));
        partial.close();
        ResumeRecords::remember(partial.fileName(),
                                {sameAddress ? url : QStringLiteral("http://127.0.0.1:1/other.flv"), "\"c1\"", body.size()});

        QPointer<frmDownload> dialog = offer(url);
        dialog->txtSaveName->setText(QStringLiteral("clip"));
        dialog->CmdStartDownload->click();
        const QString key = dialog->FileKey;
        QCOMPARE(main->jobs.cell(key, JobColumn::Name), name);
        QTRY_COMPARE_WITH_TIMEOUT(main->jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 20000);
        QFile file(main->downloadPath + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        const QList<LocalHttpServer::Request> ranged = server.requestsWith("Range");
        if (sameAddress) {
            QCOMPARE(ranged.size(), 1);
            QCOMPARE(ranged.first().header("Range"), QByteArray("bytes=120000-"));
            QVERIFY(!QFile::exists(partial.fileName()));
            QVERIFY(!QFile::exists(ResumeRecords::pathOf(partial.fileName())));
        } else {
            QVERIFY(ranged.isEmpty());
        }
    }

    void noFreeSlotLeavesTheRowPending()
    {
        main->queue.setMaxSimultaneousJobs(1);
        LocalHttpServer server;
        server.serve("/slow.flv", CannedReply::slow(LocalHttpServer::patternBody(200000), 20000, 200));
        main->downloadImmediately = true;
        QPointer<frmDownload> first = offer(server.url(QStringLiteral("/slow.flv")).toString());
        first->CmdStartDownload->click();
        QPointer<frmDownload> second = offer(QStringLiteral("http://127.0.0.1:9/other.flv"));
        second->CmdStartDownload->click();
        const QString key = second->FileKey;
        QCOMPARE(main->jobs.cell(key, JobColumn::Status), JobStatus::kPending);
        QVERIFY(!main->queue.runner(key));
        QTRY_VERIFY(second.isNull());
        QCOMPARE(main->queue.ProcessCount(), 1);
    }

    // A restart skips the dialog's file-exists rule, but a file the program did not make
    // under the row's name is never written over: the download goes beside it.
    void restartDownloadsAgainAndNeverOverAFileItDidNotMake()
    {
        LocalHttpServer server;
        const QByteArray body = LocalHttpServer::patternBody(50000);
        server.serve("/v/clip.flv", CannedReply::sized(body));
        frmDownload* dialog = offer(server.url(QStringLiteral("/v/clip.flv")).toString());
        dialog->txtSaveName->setText(QStringLiteral("clip"));
        dialog->CmdStartDownload->click(); // "Download immediately" off: stopped
        const QString key = main->jobs.keyAt(0);
        QCOMPARE(main->jobs.cell(key, JobColumn::Status), JobStatus::kCancelled);
        touch(main->downloadPath + QStringLiteral("clip.flv")); // made by someone else meanwhile

        // Start makes a new runner from the row; no dialog is involved.
        QVERIFY(main->queue.Start(key));
        QCOMPARE(main->jobs.cell(key, JobColumn::Name), QStringLiteral("clip.flv"));
        QTRY_COMPARE_WITH_TIMEOUT(main->jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 20000);
        QCOMPARE(main->jobs.count(), 1);
        QCOMPARE(main->jobs.cell(key, JobColumn::Name), QStringLiteral("clip(1).flv"));
        QFile file(main->downloadPath + QStringLiteral("clip(1).flv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(QFileInfo(main->downloadPath + QStringLiteral("clip.flv")).size(), 0);
    }
};

QTEST_MAIN(frmDownloadTest)
#include "frmDownloadTest.moc"
