// Streams through the real program start to a playable file: one found in a packet text
// and one in a browser record, each on the message channel as its source sends it, each
// offered once in the real dialog; Enter runs the stream job.
#include "app/AppStart.h"
#include "app/frmMain.h"
#include "download/frmDownload.h"
#include "jobs/JobListModel.h"
#include "jobs/JobStatus.h"
#include "monitor/MessageChannel.h"
#include "monitor/MessageFrame.h"
#include "monitor/PacketText.h"
#include "platform/ProgramFolder.h"
#include "support/ProgramSandbox.h"
#include "support/QuietProgram.h"
#include "support/StreamServer.h"
#include "support/VisibleWindows.h"
#include "widgets/ComboXP.h"
#include "widgets/TextEX.h"

#include "MediaFixtures.h"
#include "StreamFixtures.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QList<frmDownload*> visibleDialogs()
{
    return visibleWindows<frmDownload>();
}

const QByteArray Cookie = "token=s3cret";
const QByteArray Referer = "http://page.example/";

} // namespace

class StreamOfferJobTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> streams_;
    std::unique_ptr<StreamServer> server_;
    std::unique_ptr<ProgramSandbox> folder_;
    std::unique_ptr<AppStart> start_;
    QLocalSocket hook_;

    QString downloads() const { return folder_->filePath(QStringLiteral("dl")) + QDir::separator(); }

    frmMain* startProgram()
    {
        start_ = startQuietProgram(*folder_, downloads(), 2);
        if (!start_)
            return nullptr;
        hook_.connectToServer(QString::fromStdString(MessageChannel::Path()));
        return hook_.waitForConnected(5000) ? start_->mainWindow() : nullptr;
    }

    void send(MessageFrame::Kind kind, const QByteArray& bytes)
    {
        hook_.write(QByteArray::fromStdString(MessageFrame::Encode(kind, bytes.toStdString())));
        hook_.flush();
    }

    // A browser's request for the playlist, as the capture side hands it over.
    QByteArray packetFor(const QString& path) const
    {
        const QUrl url = server_->url(path);
        const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                 + QByteArray::number(url.port()) + "\r\nUser-Agent: test\r\n\r\n";
        return QByteArray::fromStdString(PacketText::Make(quint16(url.port()), "127.0.0.1", 77, request.toStdString()));
    }

    // The record the extension sends for a playlist the page fetched.
    QByteArray recordFor(const QString& path, const QString& title = QStringLiteral("Harbour Lights")) const
    {
        const QJsonObject record{{"v", 1},
                                 {"url", server_->url(path).toString()},
                                 {"method", "GET"},
                                 {"status", 200},
                                 {"type", "xmlhttprequest"},
                                 {"pageUrl", QString::fromLatin1(Referer)},
                                 {"pageTitle", title},
                                 {"request", QJsonObject{{"cookie", QString::fromLatin1(Cookie)},
                                                         {"referer", QString::fromLatin1(Referer)}}},
                                 {"response", QJsonObject{{"contentType", "application/vnd.apple.mpegurl"}}}};
        return QJsonDocument(record).toJson(QJsonDocument::Compact);
    }

    frmDownload* theOneDialog()
    {
        if (!QTest::qWaitFor([] { return !visibleDialogs().isEmpty(); }, 20000))
            return nullptr;
        QTest::qWait(1000);
        const QList<frmDownload*> dialogs = visibleDialogs();
        return dialogs.size() == 1 ? dialogs.first() : nullptr;
    }

    // Enter; the job ends "Finished! " with a playable file of the source's length.
    void acceptAndCheck(frmDownload* dialog, const QString& resolution)
    {
        const QString name = dialog->proposedFileName();
        QTest::keyClick(dialog, Qt::Key_Return);
        JobListModel& jobs = start_->mainWindow()->jobs();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 1, 5000);
        const QString key = jobs.keyAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.cell(key, JobColumn::Status), JobStatus::kFinished, 60000);
        const QString file = downloads() + name;
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QVERIFY(std::abs(MediaFixtures::probeDuration(file) - StreamFixtures::SourceSeconds) <= 0.2);
        const QStringList found = MediaFixtures::probeStreams(file);
        QVERIFY2(found.filter(QRegularExpression("^video:.*:" + resolution + "$")).size() == 1, qPrintable(found.join(' ')));
        QVERIFY2(!found.filter(QRegularExpression("^audio:")).isEmpty(), qPrintable(found.join(' ')));
        QString problem;
        QVERIFY2(StreamFixtures::decodesCleanly(file, &problem), qPrintable(problem));
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));
        streams_ = std::make_unique<QTemporaryDir>();
        QString problem;
        QVERIFY2(StreamFixtures::makeHlsMaster(streams_->path(), &problem), qPrintable(problem));
        QVERIFY2(StreamFixtures::makeAesHls(streams_->path(), &problem), qPrintable(problem));
        server_ = std::make_unique<StreamServer>();
        QVERIFY2(server_->start(streams_->path(), {"--guard", "/secure/", QString::fromLatin1(Cookie),
                                                   QString::fromLatin1(Referer)}),
                 qPrintable(server_->problem()));
    }

    void init()
    {
        folder_ = std::make_unique<ProgramSandbox>();
    }

    void cleanup()
    {
        hook_.abort();
        if (start_ && start_->mainWindow())
            start_->mainWindow()->endProcess = [] {};
        start_.reset();
        folder_.reset();
    }

    void cleanupTestCase()
    {
        server_.reset();
        streams_.reset();
    }

    void aMasterPlaylistInAPacketTextOffersItsQualities()
    {
        QVERIFY(startProgram());
        const QByteArray packet = packetFor(QStringLiteral("/hls/master.m3u8"));
        send(MessageFrame::PacketText, packet);
        frmDownload* dialog = theOneDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->lblFileSize->text().endsWith(QStringLiteral(" (estimate)")));
        QVERIFY(dialog->ComboQuality->isVisible());
        QCOMPARE(dialog->ComboQuality->count(), 2);
        QCOMPARE(dialog->ComboQuality->text(), dialog->ComboQuality->itemText(0));
        QVERIFY(dialog->ComboQuality->text().startsWith(QStringLiteral("640x360")));
        QVERIFY(dialog->proposedFileName().endsWith(QStringLiteral(".mp4")));
        saveShot(dialog, QStringLiteral("stream-new-download.png"));
        // A segment of the stream the browser fetches next, answered as video, is never
        // offered on its own.
        const QUrl url = server_->url(QStringLiteral("/hls/v0/s001.ts"));
        send(MessageFrame::PacketText, packetFor(QStringLiteral("/hls/v0/s001.ts")));
        send(MessageFrame::PacketText,
             QByteArray::fromStdString(PacketText::Make(quint16(url.port()), "127.0.0.1", 77,
                                                        "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n"
                                                        "Content-Length: 90000\r\n\r\n")));
        QTest::qWait(800);
        QCOMPARE(visibleDialogs().size(), 1);
        acceptAndCheck(dialog, QStringLiteral("640x360"));
    }

    void aPlaylistInABrowserRecordIsReadAndSavedWithThePagesHeaders()
    {
        QVERIFY(startProgram());
        // Records that are not of the schema are dropped; the channel lives on.
        send(MessageFrame::BrowserRecord, "{\"v\":1,\"url\":");
        send(MessageFrame::BrowserRecord, recordFor(QStringLiteral("/secure/index.m3u8")).replace("\"v\":1", "\"v\":2"));
        send(MessageFrame::BrowserRecord, recordFor(QStringLiteral("/secure/index.m3u8")));
        frmDownload* dialog = theOneDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->ComboQuality->isVisible()); // one quality: no box
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("Harbour Lights.mp4"));
        acceptAndCheck(dialog, QStringLiteral("320x240"));
    }

    // A page whose title hides a NUL after the name of a file the user has: the name once
    // ended at the NUL, and the stream was written over that file.
    void aNulInThePageTitleNeverReachesAFileOfTheUsers()
    {
        QVERIFY(startProgram());
        QVERIFY(QDir().mkpath(downloads()));
        const QString document = downloads() + QStringLiteral("important.docx");
        const QByteArray content = "PK\x03\x04 the user's own document";
        {
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QString title = QStringLiteral("important.docx") + QChar(0) + QStringLiteral(" trailer");
        send(MessageFrame::BrowserRecord, recordFor(QStringLiteral("/secure/index.m3u8"), title));
        frmDownload* dialog = theOneDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->proposedFileName(), QStringLiteral("important.docx trailer.mp4"));
        acceptAndCheck(dialog, QStringLiteral("320x240"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
};

QTEST_MAIN(StreamOfferJobTest)
#include "StreamOfferJobTest.moc"
