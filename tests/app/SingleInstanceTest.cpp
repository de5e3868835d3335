// The instance socket as a later start and a stray client meet it: whole messages are taken
// and answered, whatever pieces they come in; a message that is not one is refused or cut off
// and hands nothing over.
#include "app/SingleInstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

QByteArray framed(const QByteArray& message, quint32 length)
{
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(length, frame.data());
    return frame + message;
}

struct Instance {
    Instance()
        : instance(dir.path(), QStringLiteral("tidewatch-test"))
    {
    }
    QTemporaryDir dir;
    SingleInstance instance;
};

TEST(InstanceSocket, ALaterStartHandsItsJobsOver)
{
    Instance first;
    ASSERT_TRUE(first.instance.tryAcquire());
    QSignalSpy handed(&first.instance, &SingleInstance::jobsHanded);
    SingleInstance later(first.dir.path(), QStringLiteral("tidewatch-test"));
    ASSERT_FALSE(later.tryAcquire());

    const QList<HandedJob> jobs{{QStringLiteral("http://a.example/v.mp4"), "http://a.example/", "sid=1"},
                                {QStringLiteral("https://b.example/"), {}, {}}};
    // The later start waits for the answer; this loop must run meanwhile to give it.
    auto answer = std::async(std::launch::async, [&later, &jobs] { return later.handOver(jobs); });
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                30000));
    EXPECT_EQ(answer.get(), QString());
    ASSERT_EQ(handed.count(), 1);
    EXPECT_TRUE(handed.first().first().value<QList<HandedJob>>() == jobs);
}

TEST(InstanceSocket, AnswersOnlyWholeMessages)
{
    const QByteArray good = HandedJobs::encode({{QStringLiteral("http://a.example/v.mp4"), {}, {}}});
    struct Case {
        const char* what;
        QList<QByteArray> pieces;
        QByteArray answer; // empty: the connection is closed without one
        bool handed;
    };
    const QByteArray whole = framed(good, quint32(good.size()));
    const Case cases[] = {
        {"a whole message", {whole}, "1", true},
        {"a message in pieces", {whole.left(2), whole.mid(2, 5), whole.mid(7)}, "1", true},
        {"a message that is not jobs", {framed("hello", 5)}, "0", false},
        {"a message naming a local file",
         {framed(R"({"v":1,"jobs":[{"url":"file:///etc/passwd"}]})", 45)}, "0", false},
        {"a length past the limit", {framed("x", quint32(HandedJobs::MaxMessageBytes) + 1)}, "", false},
    };
    for (const Case& c : cases) {
        Instance first;
        ASSERT_TRUE(first.instance.tryAcquire());
        QSignalSpy handed(&first.instance, &SingleInstance::jobsHanded);
        QLocalSocket client;
        client.connectToServer(first.instance.serverName());
        ASSERT_TRUE(client.waitForConnected(5000)) << c.what;
        for (const QByteArray& piece : c.pieces) {
            QSignalSpy written(&client, &QLocalSocket::bytesWritten);
            client.write(piece);
            ASSERT_TRUE(!written.isEmpty() || written.wait(5000)) << c.what;
        }
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        if (client.state() == QLocalSocket::ConnectedState) {
            // Well before a silent client would be dropped.
            ASSERT_TRUE(closed.wait(5000)) << c.what;
        }
        EXPECT_EQ(client.readAll(), c.answer) << c.what;
        EXPECT_EQ(handed.count(), c.handed ? 1 : 0) << c.what;
    }
}

} // namespace
