#include "monitor/MessageFrame.h"
#include "monitor/SnifferVC.h"
#include "monitor/frmMessage.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A program folder holding the fake hook library as "Core.dll", a log of its calls and
// a runtime folder for the message window.
class CaptureControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ProgramFolder::setPath(folder.path());
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
        qputenv("TW_FAKE_CORE_LOG", logPath().toLocal8Bit());
        qunsetenv("TW_FAKE_CORE_RESULT");
    }
    void TearDown() override
    {
        ProgramFolder::setPath(QString());
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qunsetenv("TW_FAKE_CORE_LOG");
        qunsetenv("TW_FAKE_CORE_RESULT");
    }

    void layCore(const QString& from = QStringLiteral(TW_FAKE_CORE))
    {
        ASSERT_TRUE(QFile::copy(from, folder.filePath("Core.dll")));
    }
    QString logPath() const { return folder.filePath("calls.log"); }
    QStringList calls() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString start() const { return QStringLiteral("StartHook %1").arg(QCoreApplication::applicationPid()); }

    QTemporaryDir folder;
    QByteArray oldRuntime;
};

} // namespace

TEST_F(CaptureControl, SniffingCallsTheHookLibrary)
{
    layCore();
    {
        SnifferVC sniffer;
        EXPECT_FALSE(sniffer.Sniffing());
        EXPECT_TRUE(sniffer.SetSniffing(true));
        EXPECT_TRUE(sniffer.Sniffing());
        EXPECT_TRUE(sniffer.SetSniffing(true)); // a second write starts it again
        EXPECT_TRUE(sniffer.SetSniffing(false));
        EXPECT_FALSE(sniffer.Sniffing());
        EXPECT_EQ(calls(), (QStringList{start(), start(), "EndHook"}));
    }
    // Ending the control while it is off calls nothing more.
    EXPECT_EQ(calls().size(), 3);
}

TEST_F(CaptureControl, EndingTheControlWhileSniffingEndsTheHook)
{
    layCore();
    {
        SnifferVC sniffer;
        ASSERT_TRUE(sniffer.SetSniffing(true));
    }
    EXPECT_EQ(calls(), (QStringList{start(), "EndHook"}));
}

TEST_F(CaptureControl, FailuresLeaveSniffingOff)
{
    {
        SCOPED_TRACE("no Core.dll");
        SnifferVC sniffer;
        EXPECT_FALSE(sniffer.SetSniffing(true));
        EXPECT_FALSE(sniffer.Sniffing());
        EXPECT_TRUE(sniffer.LastError().contains("Core.dll")) << sniffer.LastError().toStdString();
        EXPECT_FALSE(sniffer.SetSniffing(false));
    }
    {
        SCOPED_TRACE("the library reports a failure");
        layCore();
        qputenv("TW_FAKE_CORE_RESULT", "5");
        {
            SnifferVC sniffer;
            EXPECT_FALSE(sniffer.SetSniffing(true));
            EXPECT_FALSE(sniffer.Sniffing());
            EXPECT_TRUE(sniffer.LastError().contains("5"));
        }
        // Nothing to end: only the failed start was called.
        EXPECT_EQ(calls(), QStringList{start()});
    }
}

TEST_F(CaptureControl, ALibraryWithoutTheFunctionsIsAFailure)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TW_NOT_A_CORE), folder.filePath("Core.dll")));
    SnifferVC sniffer;
    EXPECT_FALSE(sniffer.SetSniffing(true));
    EXPECT_FALSE(sniffer.Sniffing());
    EXPECT_TRUE(sniffer.LastError().contains("StartHook")) << sniffer.LastError().toStdString();
}

TEST_F(CaptureControl, PacketsAndNotesOfTheMessageWindowAreRaised)
{
    SnifferVC sniffer;
    ASSERT_TRUE(sniffer.mfrmMessage()->isListening());
    EXPECT_EQ(sniffer.mfrmMessage()->path(), folder.filePath(frmMessage::Caption));
    QSignalSpy packets(&sniffer, &SnifferVC::OnPacket);
    QSignalSpy notes(&sniffer, &SnifferVC::ContentTypeNote);

    QLocalSocket client;
    client.connectToServer(sniffer.mfrmMessage()->path());
    ASSERT_TRUE(client.waitForConnected(2000));
    const std::string bytes = MessageFrame::Encode(MessageFrame::PacketText, "80   1.2.3.4        GET /")
        + MessageFrame::Encode(MessageFrame::ContentTypeNote, "http://a/\r\naudio/mpeg");
    client.write(bytes.data(), qint64(bytes.size()));
    client.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1 && notes.count() == 1; }, 5000));
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), "80   1.2.3.4        GET /");
    EXPECT_EQ(notes.at(0).at(0).toByteArray(), "http://a/\r\naudio/mpeg");
}
