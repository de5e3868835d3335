// The segment fetcher against a local server that stalls, cuts bodies short or names what
// is not to be fetched, and a disk that fills: a piece counts only when whole, a failure
// says why, and nothing hangs.
#include "download/NetworkAccess.h"
#include "download/stream/HlsSegmentFetcher.h"
#include "support/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/mount.h>

namespace {

const QByteArray Body = LocalHttpServer::patternBody(40000);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

HlsMediaPlaylist oneSegment(const QUrl& uri)
{
    HlsMediaPlaylist playlist;
    HlsSegment segment;
    segment.uri = uri;
    segment.duration = 1;
    playlist.segments = {segment};
    playlist.endList = true;
    return playlist;
}

class SegmentFetcher : public ::testing::Test {
protected:
    struct End {
        bool idle = false;
        QString reason;
    };
    // Fetches the one segment into `folder` until the fetcher is idle or fails.
    End fetch(const QString& folder, const HlsMediaPlaylist& playlist, int stallMs = 400)
    {
        HlsSegmentFetcher fetcher(folder, {{"Cookie", "a=1"}}, server.url("/list.m3u8"), 2);
        fetcher.setStallMs(stallMs);
        QSignalSpy idle(&fetcher, &HlsSegmentFetcher::idle);
        QSignalSpy failed(&fetcher, &HlsSegmentFetcher::failed);
        fetcher.add(playlist);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !idle.isEmpty() || !failed.isEmpty(); }, 20000)) << "the fetch hangs";
        return {!idle.isEmpty(), failed.isEmpty() ? QString() : failed.first().first().toString()};
    }
    QString piecePath(const QString& folder) const
    {
        return folder + '/' + HlsSegmentFetcher::segmentName(oneSegment(server.url("/s.ts")).segments[0]);
    }
    int requestsFor(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

    LocalHttpServer server;
    QTemporaryDir dir;
};

// A piece that stalls, is cut short or fails is tried again; one that comes whole next time
// is kept, whole.
TEST_F(SegmentFetcher, ABrokenPieceIsFetchedAgainUntilWhole)
{
    const struct {
        const char* name;
        CannedReply first;
    } cases[] = {
        {"headers, then silence", CannedReply::sized(Body).stalledAfter(0)},
        {"half the body, then silence", CannedReply::sized(Body).stalledAfter(20000)},
        {"closed after half the body", CannedReply::cutOff(Body.left(20000), Body.size())},
        {"a server error", CannedReply::error(503, "Service Unavailable")},
    };
    for (const auto& c : cases) {
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        const QByteArray path = "/" + QByteArray(c.name).replace(' ', '_').replace(',', '_') + ".ts";
        server.serveInTurn(path, {c.first, CannedReply::sized(Body)});
        const End end = fetch(folder, oneSegment(server.url(QString::fromLatin1(path))));
        EXPECT_TRUE(end.idle) << c.name << ": " << end.reason.toStdString();
        HlsSegment s = oneSegment(server.url(QString::fromLatin1(path))).segments[0];
        EXPECT_EQ(readFile(folder + '/' + HlsSegmentFetcher::segmentName(s)), Body) << c.name;
        EXPECT_GE(requestsFor(path), 2) << c.name;
    }
}

// Always cut short: the fetch fails with the reason and no piece counts as whole; a new
// fetch (Start) asks for it again and keeps it once it comes whole.
TEST_F(SegmentFetcher, APieceAlwaysCutShortIsNeverWholeAndIsFetchedOnTheNextStart)
{
    server.serve("/s.ts", CannedReply::cutOff(Body.left(1000), Body.size()));
    const QString folder = dir.filePath("cut");
    const End cut = fetch(folder, oneSegment(server.url("/s.ts")));
    EXPECT_FALSE(cut.idle);
    EXPECT_FALSE(cut.reason.isEmpty());
    EXPECT_EQ(requestsFor("/s.ts"), HlsSegmentFetcher::MaxAttempts);
    EXPECT_FALSE(QFile::exists(piecePath(folder))) << "a cut piece under its own name";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{}) << "no temporary piece left";

    server.serve("/s.ts", CannedReply::sized(Body));
    const End whole = fetch(folder, oneSegment(server.url("/s.ts")));
    EXPECT_TRUE(whole.idle) << whole.reason.toStdString();
    EXPECT_EQ(readFile(piecePath(folder)), Body);
    EXPECT_EQ(requestsFor("/s.ts"), HlsSegmentFetcher::MaxAttempts + 1);
}

// A server that never sends a byte ends each attempt after the stall time: the fetch fails
// with the reason instead of hanging.
TEST_F(SegmentFetcher, ASilentServerFailsAfterTheStallTime)
{
    CannedReply silent;
    silent.silent = true;
    server.serve("/s.ts", silent);
    const End end = fetch(dir.filePath("silent"), oneSegment(server.url("/s.ts")), 300);
    EXPECT_FALSE(end.idle);
    EXPECT_TRUE(end.reason.contains("No data for 0.3 s")) << end.reason.toStdString();
    EXPECT_EQ(requestsFor("/s.ts"), HlsSegmentFetcher::MaxAttempts);
}

// Only http and https: a local file or inline data named as a piece fails the fetch at once,
// with the reason, and nothing is read or written.
TEST_F(SegmentFetcher, PiecesThatAreNotWebAddressesFailAtOnce)
{
    const QString secret = dir.filePath("secret.ts");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(Body) == Body.size());
    file.close();
    for (const QUrl& uri : {QUrl::fromLocalFile(secret), QUrl(QStringLiteral("data:video/mp2t;base64,R0dH")),
                            QUrl(QStringLiteral("ftp://127.0.0.1/s.ts"))}) {
        const QString folder = dir.filePath("refused");
        HlsMediaPlaylist playlist = oneSegment(uri);
        const End end = fetch(folder, playlist);
        EXPECT_FALSE(end.idle) << uri.toString().toStdString();
        EXPECT_TRUE(end.reason.contains("unsupported scheme")) << end.reason.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{}) << uri.toString().toStdString();
    }
    // A key elsewhere than the web.
    HlsMediaPlaylist keyed = oneSegment(server.url("/s.ts"));
    server.serve("/s.ts", CannedReply::sized(Body));
    keyed.keys = {HlsKey{QStringLiteral("AES-128"), QUrl::fromLocalFile(secret), {}, {}}};
    keyed.segments[0].key = 0;
    const End end = fetch(dir.filePath("key"), keyed);
    EXPECT_FALSE(end.idle);
    EXPECT_TRUE(end.reason.contains("unsupported scheme \"file\"")) << end.reason.toStdString();
}

// A full disk fails the fetch with "disk full" at once (asking again does not mend it) and
// leaves no piece counted whole.
TEST_F(SegmentFetcher, AFullDiskFailsAtOnceAndKeepsNoPiece)
{
    const QString disk = dir.filePath("disk");
    QDir().mkpath(disk);
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)";
    server.serve("/s.ts", CannedReply::sized(Body));
    const End end = fetch(disk + "/parts", oneSegment(server.url("/s.ts")));
    EXPECT_FALSE(end.idle);
    EXPECT_EQ(end.reason, QStringLiteral("disk full"));
    EXPECT_EQ(requestsFor("/s.ts"), 1) << "not tried again";
    EXPECT_FALSE(QFile::exists(piecePath(disk + "/parts")));
    EXPECT_EQ(QDir(disk + "/parts").entryList(QDir::Files), QStringList{});
    ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

// "Segments at once" is what the server sees, beyond the six of one Qt access object, and
// every fetch on one host shares the program's limit for it.
TEST_F(SegmentFetcher, SegmentsAtOnceReachTheServerUpToTheHostLimit)
{
    const struct {
        const char* name;
        int fetches;
        int parallel;
        int atOnce;
    } cases[] = {
        {"12 at once", 1, 12, 12},
        {"16 at once", 1, 16, 16},
        {"3 at once", 1, 3, 3},
        {"two fetches of 12 on one host share its 16", 2, 12, NetworkAccess::DefaultPerHost},
    };
    ASSERT_EQ(NetworkAccess::program().perHost(), NetworkAccess::DefaultPerHost);
    const QByteArray body = Body.left(4000);
    const int Segments = 24;
    for (const auto& c : cases) {
        LocalHttpServer host;
        ASSERT_TRUE(host.isListening());
        std::vector<std::unique_ptr<HlsSegmentFetcher>> fetchers;
        int idle = 0;
        for (int f = 0; f < c.fetches; ++f) {
            HlsMediaPlaylist playlist;
            playlist.endList = true;
            for (int i = 0; i < Segments; ++i) {
                const QByteArray path = "/f" + QByteArray::number(f) + "s" + QByteArray::number(i) + ".ts";
                host.serve(path, CannedReply::slow(body, 1000, 75));
                HlsSegment segment;
                segment.uri = host.url(QString::fromLatin1(path));
                segment.sequence = i;
                segment.duration = 1;
                playlist.segments.append(segment);
            }
            const QString folder = dir.filePath(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.name)).arg(f));
            fetchers.push_back(std::make_unique<HlsSegmentFetcher>(folder, StreamHeaders{}, host.url("/"), c.parallel));
            QObject::connect(fetchers.back().get(), &HlsSegmentFetcher::idle, [&idle] { ++idle; });
            QObject::connect(fetchers.back().get(), &HlsSegmentFetcher::failed,
                             [&c](const QString& why) { ADD_FAILURE() << c.name << ": " << why.toStdString(); });
            fetchers.back()->add(playlist);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle == c.fetches; }, 30000)) << c.name << ": the fetch hangs";
        EXPECT_EQ(host.mostAtOnce(), c.atOnce) << c.name;
        for (const auto& fetcher : fetchers) {
            EXPECT_EQ(fetcher->segmentsDone(), Segments) << c.name;
            EXPECT_EQ(fetcher->bytes(), Segments * body.size()) << c.name;
        }
    }
}

} // namespace
