// The program's network access against local servers that count the requests they answer
// at one time: a host gets up to the limit and never more, a waiting request goes in its
// turn or not at all, and one host's queue does not hold back another host.
#include "download/NetworkAccess.h"
#include "support/LocalHttpServer.h"

#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const QByteArray Body = LocalHttpServer::patternBody(4000);

// An answer that takes about `ms`: the body in four pieces.
CannedReply taking(int ms)
{
    return CannedReply::slow(Body, int(Body.size() / 4), ms / 4);
}

// Asks for requests and keeps what came back of each.
class Asker {
public:
    explicit Asker(NetworkAccess& access)
        : m_access(access)
    {
    }
    struct Asked {
        QByteArray body;
        bool sent = false;
        bool finished = false;
        NetworkAccess::Ticket ticket = 0;
    };
    // Asks for `url`; the reply goes with `context` (the asker's own when none).
    std::shared_ptr<Asked> ask(const QUrl& url, QObject* context = nullptr)
    {
        auto asked = std::make_shared<Asked>();
        context = context ? context : &m_context;
        asked->ticket = m_access.get(QNetworkRequest(url), context, [asked, context](QNetworkReply* reply) {
            asked->sent = true;
            QObject::connect(reply, &QNetworkReply::finished, context, [asked, reply] {
                asked->body = reply->readAll();
                asked->finished = true;
                reply->deleteLater();
            });
        });
        m_asked.append(asked);
        return asked;
    }
    bool waitAll(int ms = 20000)
    {
        return QTest::qWaitFor([this] { return std::all_of(m_asked.cbegin(), m_asked.cend(), [](const auto& a) { return a->finished; }); }, ms);
    }

private:
    NetworkAccess& m_access;
    QObject m_context;
    QList<std::shared_ptr<Asked>> m_asked;
};

// The limit is reached and never passed, also where it needs more than one Qt access
// object (six each), and every body arrives whole.
TEST(NetworkAccessLimit, AHostGetsUpToItsLimitAtOnceAndNeverMore)
{
    const struct {
        const char* name;
        int limit;
        int asked;
        int atOnce;
    } cases[] = {
        {"limit 12, thirty asked: twelve at once", 12, 30, 12},
        {"limit 16 over three access objects: sixteen, not eighteen", 16, 24, 16},
        {"limit 4, ten asked: four at once", 4, 10, 4},
        {"fewer asked than the limit: all at once", 12, 5, 5},
        {"limit 1: one after another", 1, 3, 1},
    };
    for (const auto& c : cases) {
        LocalHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.serve("/r", taking(400));
        NetworkAccess access(c.limit);
        Asker asker(access);
        QList<std::shared_ptr<Asker::Asked>> asked;
        for (int i = 0; i < c.asked; ++i)
            asked.append(asker.ask(server.url("/r")));
        EXPECT_EQ(access.running(server.url("/")), std::min(c.limit, c.asked)) << c.name;
        EXPECT_EQ(access.waiting(server.url("/")), std::max(0, c.asked - c.limit)) << c.name;
        ASSERT_TRUE(asker.waitAll()) << c.name << ": requests never finished";
        EXPECT_EQ(server.mostAtOnce(), c.atOnce) << c.name;
        EXPECT_EQ(server.requests().size(), c.asked) << c.name;
        for (const auto& a : asked)
            EXPECT_EQ(a->body, Body) << c.name;
        EXPECT_EQ(access.running(server.url("/")), 0) << c.name;
    }
}

// Waiting requests go in the order asked; a cancelled one, or one whose owner has gone,
// is never sent; an owner that goes takes its sent request with it and frees the slot.
TEST(NetworkAccessLimit, AWaitingRequestGoesInTurnOrNotAtAll)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    for (const char* path : {"/first", "/cancelled", "/orphan", "/last"})
        server.serve(path, taking(path == QByteArray("/first") ? 10000 : 100));
    NetworkAccess access(1);
    Asker asker(access);
    auto firstOwner = std::make_unique<QObject>();
    auto orphanOwner = std::make_unique<QObject>();
    const auto first = asker.ask(server.url("/first"), firstOwner.get());
    const auto cancelled = asker.ask(server.url("/cancelled"));
    const auto orphan = asker.ask(server.url("/orphan"), orphanOwner.get());
    const auto last = asker.ask(server.url("/last"));
    EXPECT_TRUE(first->sent);
    EXPECT_EQ(access.waiting(server.url("/")), 3);

    access.cancel(cancelled->ticket);
    orphanOwner.reset();
    EXPECT_EQ(access.waiting(server.url("/")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.atOnce() == 1; }, 5000));
    firstOwner.reset(); // the slow answer is given up with its owner
    ASSERT_TRUE(QTest::qWaitFor([&] { return last->finished; }, 10000)) << "the last request never went";
    EXPECT_EQ(last->body, Body);
    EXPECT_FALSE(cancelled->sent);
    EXPECT_FALSE(orphan->sent);
    QList<QByteArray> paths;
    for (const auto& r : server.requests())
        paths.append(r.path);
    EXPECT_EQ(paths, (QList<QByteArray>{"/first", "/last"}));
}

// Each host has its own limit: a busy host's queue neither holds back another host nor
// shares its slots with it.
TEST(NetworkAccessLimit, HostsDoNotStarveEachOther)
{
    LocalHttpServer busy;
    LocalHttpServer other;
    ASSERT_TRUE(busy.isListening() && other.isListening());
    busy.serve("/r", taking(600));
    other.serve("/r", taking(200));
    NetworkAccess access(3);
    Asker asker(access);
    for (int i = 0; i < 12; ++i)
        asker.ask(busy.url("/r"));
    QList<std::shared_ptr<Asker::Asked>> quick;
    for (int i = 0; i < 3; ++i)
        quick.append(asker.ask(other.url("/r")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(quick.cbegin(), quick.cend(), [](const auto& a) { return a->finished; }); }, 10000));
    EXPECT_GT(access.waiting(busy.url("/")), 0) << "the other host waited for the busy one's queue";
    for (const auto& a : quick)
        EXPECT_EQ(a->body, Body);
    ASSERT_TRUE(asker.waitAll());
    EXPECT_EQ(busy.mostAtOnce(), 3);
    EXPECT_EQ(other.mostAtOnce(), 3);
}

} // namespace
