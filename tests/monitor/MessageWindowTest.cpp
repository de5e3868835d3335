#include "monitor/MessageFrame.h"
#include "monitor/frmMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray frame(MessageFrame::Kind kind, const QByteArray& text)
{
    const std::string bytes = MessageFrame::Encode(kind, text.toStdString());
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

class MessageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", old); }

    std::unique_ptr<QLocalSocket> client(const QString& path)
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        EXPECT_TRUE(socket->waitForConnected(2000)) << path.toStdString();
        return socket;
    }

    static void send(QLocalSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    QTemporaryDir dir;
    QByteArray old;
};

QList<QByteArray> texts(const QSignalSpy& spy)
{
    QList<QByteArray> list;
    for (const auto& args : spy)
        list << args.at(0).toByteArray();
    return list;
}

} // namespace

TEST_F(MessageWindow, ListensUnderItsCaptionInTheRuntimeFolderForThisUserOnly)
{
    frmMessage window;
    ASSERT_TRUE(window.isListening());
    EXPECT_EQ(window.path(), dir.path() + "/PSnifferVC_SnifferVC_frmMessage");
    const QFileInfo info(window.path());
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(MessageWindow, FramesInAnyPiecesAreRaisedInOrder)
{
    frmMessage window;
    ASSERT_TRUE(window.isListening());
    QSignalSpy packets(&window, &frmMessage::mOnPacket);
    QSignalSpy notes(&window, &frmMessage::ContentTypeNote);
    QSignalSpy records(&window, &frmMessage::BrowserRecord);
    auto socket = client(window.path());

    // One frame split across writes: nothing until its last byte.
    const QByteArray packet("80   10.0.0.1       GET /a.flv HTTP/1.1\r\nHost: quillfen.com\r\n\r\n");
    const QByteArray first = frame(MessageFrame::PacketText, packet);
    send(*socket, first.left(3));
    QTest::qWait(50);
    send(*socket, first.mid(3, 20));
    QTest::qWait(50);
    EXPECT_EQ(packets.count(), 0);
    send(*socket, first.mid(23));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1; }, 5000));
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), packet);

    // Two packets, a note and a browser record in one write; the window passes a record's
    // bytes on as they came, judging none of them.
    const QByteArray record = "{\"v\":1,\"url\":\"https://a/v\xc3\xa9.mp4\"} not even JSON";
    send(*socket, frame(MessageFrame::PacketText, "two") + frame(MessageFrame::ContentTypeNote, "http://a/v\r\nvideo/mp4")
                      + frame(MessageFrame::BrowserRecord, record)
                      + frame(MessageFrame::PacketText, QByteArray("three\0", 6)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 3 && notes.count() == 1; }, 5000));
    EXPECT_EQ(texts(packets), (QList<QByteArray>{packet, "two", QByteArray("three\0", 6)}));
    EXPECT_EQ(notes.at(0).at(0).toByteArray(), "http://a/v\r\nvideo/mp4");
    EXPECT_EQ(texts(records), QList<QByteArray>{record});
}

TEST_F(MessageWindow, BadFramesDropTheirConnectionOnly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"oversize length", QByteArray("\x01\x00\x00\x01P", 5) + QByteArray(1000, 'x'), "oversize frame"},
        {"unknown kind", QByteArray("\x00\x00\x00\x02Zhi", 7), "unknown frame kind"},
        {"plain text instead of frames", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "oversize frame"},
    };
    frmMessage window;
    ASSERT_TRUE(window.isListening());
    QSignalSpy packets(&window, &frmMessage::mOnPacket);
    QSignalSpy dropped(&window, &frmMessage::connectionDropped);
    auto good = client(window.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packets.clear();
        dropped.clear();
        auto bad = client(window.path());
        send(*bad, frame(MessageFrame::PacketText, "before") + c.bytes + frame(MessageFrame::PacketText, "after"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.count() == 1; }, 5000));
        EXPECT_EQ(dropped.at(0).at(0).toString(), c.reason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bad->state() == QLocalSocket::UnconnectedState; }, 5000));
        // The frame before the bad one counted; nothing after it.
        send(*good, frame(MessageFrame::PacketText, "still here"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 2; }, 5000));
        EXPECT_EQ(texts(packets), (QList<QByteArray>{"before", "still here"}));
    }
}

TEST_F(MessageWindow, AFrameCutShortByTheCloseRaisesNothing)
{
    frmMessage window;
    QSignalSpy packets(&window, &frmMessage::mOnPacket);
    QSignalSpy dropped(&window, &frmMessage::connectionDropped);
    {
        auto socket = client(window.path());
        const QByteArray whole = frame(MessageFrame::PacketText, "complete");
        send(*socket, whole + frame(MessageFrame::PacketText, "cut short").left(7));
        socket->disconnectFromServer();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.count() == 1; }, 5000));
    EXPECT_EQ(dropped.at(0).at(0).toString(), "frame cut short");
    EXPECT_EQ(texts(packets), QList<QByteArray>{"complete"});

    auto next = client(window.path());
    send(*next, frame(MessageFrame::PacketText, "next"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 2; }, 5000));
}

TEST_F(MessageWindow, AHandlerThatLetsEventsRunSeesEveryFrameOnceInOrder)
{
    frmMessage window;
    QList<QByteArray> seen;
    QSignalSpy dropped(&window, &frmMessage::connectionDropped);
    auto socket = client(window.path());
    QObject context;
    QObject::connect(&window, &frmMessage::mOnPacket, &context, [&](const QByteArray& text) {
        seen << text;
        if (text == "1") {
            // More frames and the close arrive while this handler pumps the event loop.
            send(*socket, frame(MessageFrame::PacketText, "2") + frame(MessageFrame::PacketText, "3"));
            socket->disconnectFromServer();
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QTest::qSleep(5);
            }
            seen << "end of 1";
        }
    });
    send(*socket, frame(MessageFrame::PacketText, "1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 4; }, 5000));
    EXPECT_EQ(seen, (QList<QByteArray>{"1", "end of 1", "2", "3"}));
    QTest::qWait(50);
    EXPECT_EQ(dropped.count(), 0);
}

TEST_F(MessageWindow, LeftoverSocketIsReplacedButALiveWindowIsNot)
{
    const QString path = dir.path() + "/PSnifferVC_SnifferVC_frmMessage";
    {
        // A socket file whose program is gone.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", qPrintable(path));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        ASSERT_TRUE(QFile::exists(path));
    }
    frmMessage first;
    ASSERT_TRUE(first.isListening());
    frmMessage second;
    EXPECT_FALSE(second.isListening());

    QSignalSpy packets(&first, &frmMessage::mOnPacket);
    auto socket = client(path);
    send(*socket, frame(MessageFrame::PacketText, "to the first"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1; }, 5000));
}

// A source that writes from a thread of its own through a plain socket, so that large
// frames move at the speed of the window's reading.
class ThreadedSender {
public:
    explicit ThreadedSender(const QString& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", qPrintable(path));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ThreadedSender()
    {
        if (m_writer.joinable())
            m_writer.join();
        close(m_fd);
    }
    bool connected() const { return m_connected; }

    // Writes the bytes and returns once all are taken in by the window or it hung up.
    bool send(const QByteArray& bytes)
    {
        if (m_writer.joinable())
            m_writer.join();
        m_done = false;
        m_writer = std::thread([this, bytes] {
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t n = ::send(m_fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += n;
            }
            m_done = true;
        });
        return QTest::qWaitFor([this] { return m_done.load(); }, 10000);
    }
    // Whether the window hung up on this connection.
    bool hungUp() const
    {
        char byte;
        return recv(m_fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::thread m_writer;
    std::atomic<bool> m_done{false};
};

TEST_F(MessageWindow, UnfinishedFramesOfAllConnectionsStayWithinTheLimit)
{
    frmMessage window;
    QSignalSpy packets(&window, &frmMessage::mOnPacket);
    QSignalSpy dropped(&window, &frmMessage::connectionDropped);
    // Each connection starts a frame of the largest size and sends 45% of it: four fit in
    // the room for two such frames, the fifth goes beyond it.
    const qsizetype part = qsizetype(MessageFrame::MaxTextBytes / 20 * 9);
    const QByteArray whole = frame(MessageFrame::PacketText, QByteArray(qsizetype(MessageFrame::MaxTextBytes), 'v'));
    const QByteArray start = whole.left(qsizetype(MessageFrame::HeaderBytes) + part);
    std::vector<std::unique_ptr<ThreadedSender>> senders;
    for (int i = 0; i < 5; ++i) {
        senders.push_back(std::make_unique<ThreadedSender>(window.path()));
        ASSERT_TRUE(senders.back()->connected());
        ASSERT_TRUE(senders.back()->send(start));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.count() == 1; }, 5000));
    EXPECT_EQ(dropped.at(0).at(0).toString(), "unfinished frames over the limit");
    EXPECT_TRUE(QTest::qWaitFor([&] { return senders[4]->hungUp(); }, 5000));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(senders[i]->hungUp()) << i;

    // Room comes back when a connection ends: the first sender can then finish its frame,
    // and the finished frame gives its room back too.
    senders[3].reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.count() == 2; }, 5000));
    EXPECT_EQ(dropped.at(1).at(0).toString(), "frame cut short");
    ASSERT_TRUE(senders[0]->send(whole.mid(start.size())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets.count() == 1; }, 5000));
    EXPECT_EQ(packets.at(0).at(0).toByteArray().size(), qsizetype(MessageFrame::MaxTextBytes));
    ThreadedSender late(window.path());
    ASSERT_TRUE(late.send(start));
    QTest::qWait(200);
    EXPECT_EQ(dropped.count(), 2);
    EXPECT_FALSE(late.hungUp());
}
