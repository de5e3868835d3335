#include "download/DownloaderIII.h"
#include "download/NetworkAccess.h"
#include "download/PartialFile.h"
#include "download/ResumeRecords.h"
#include "support/FileSizeLimit.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/StreamServer.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <map>

namespace {

// What the transfer may fetch twice for each piece whose connection broke: one read buffer.
constexpr qint64 ReadBuffer = 256 * 1024;

// One answer in the server's log.
struct Answer {
    int port = 0;
    qint64 first = 0;
    qint64 last = 0;
    int status = 0;
    qint64 sent = 0;
};

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file on a local server that answers ranges, and one downloader fetching it.
class Pieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("www"));
        target = dir.filePath("clip.mp4");
    }
    void serve(qint64 size, const QStringList& faults = {})
    {
        body = LocalHttpServer::patternBody(size);
        writeServed(body);
        ASSERT_TRUE(server.start(dir.filePath("www"), faults, "piece-server.py")) << server.problem().toStdString();
    }
    void writeServed(const QByteArray& bytes)
    {
        QFile f(dir.filePath("www/clip.mp4"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::unique_ptr<DownloaderIII> downloader(int connections)
    {
        auto d = std::make_unique<DownloaderIII>();
        d->Timing = TransferTiming{{5, 5, 5, 5, 5}, 5000};
        d->Connections = connections;
        return d;
    }
    // Starts `d` and waits for its end: true when it completed.
    bool run(DownloaderIII& d, int ms = 20000)
    {
        QSignalSpy done(&d, &DownloaderIII::DownloadComplete);
        QSignalSpy error(&d, &DownloaderIII::DownloadError);
        d.BeginDownload(server.url("/clip.mp4").toString(), target);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.size() + error.size() > 0; }, ms));
        if (!error.isEmpty())
            ADD_FAILURE() << "failed: " << error.first().first().toString().toStdString();
        return done.size() == 1;
    }
    // The answers in the server's log, once none is under way (the server notes an answer
    // just after its last byte, which may be after the transfer has ended).
    std::vector<Answer> answers() const
    {
        std::vector<Answer> list;
        QStringList lines;
        const auto settled = [&] {
            lines = server.requests();
            return lines.filter(QRegularExpression("^\\+ ")).size() * 2 == lines.size();
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 10000)) << lines.join('\n').toStdString();
        int under = 0;
        atOnce = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(' ');
            if (f[0] == "+") {
                atOnce = std::max(atOnce, ++under);
                continue;
            }
            --under;
            list.push_back({f[0].toInt(), f[1].toLongLong(), f[2].toLongLong(), f[3].toInt(), f[4].toLongLong()});
        }
        return list;
    }
    static int connectionsIn(const std::vector<Answer>& list)
    {
        QSet<int> ports;
        for (const Answer& a : list)
            ports.insert(a.port);
        return int(ports.size());
    }
    // The spans the answers asked for, in order: they cover the file exactly once.
    void expectAskedOnce(std::vector<Answer> list, qint64 from = 0)
    {
        std::sort(list.begin(), list.end(), [](const Answer& a, const Answer& b) { return a.first < b.first; });
        qint64 next = from;
        for (const Answer& a : list) {
            EXPECT_EQ(a.first, next) << "a gap or an overlap at " << next;
            next = a.last + 1;
        }
        EXPECT_EQ(next, body.size());
    }
    void expectDoneAndClean()
    {
        EXPECT_EQ(contentOf(target), body);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.mp4"});
    }

    QTemporaryDir dir;
    StreamServer server;
    QByteArray body;
    QString target;
    // The most answers under way at once, in the log answers() read last.
    mutable int atOnce = 0;
};

struct Split {
    int connections;
    qint64 size;
};

class PiecesPerConnection : public Pieces, public ::testing::WithParamInterface<Split> {};

TEST_P(PiecesPerConnection, ARangeServerGivesTheFileInPiecesOverThatManyConnections)
{
    // Slow enough answers that every connection is under way before the first piece ends.
    serve(GetParam().size, {"--rate", QString::number(4 << 20)});
    auto d = downloader(GetParam().connections);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    const auto list = answers();
    EXPECT_EQ(atOnce, GetParam().connections);
    EXPECT_GE(connectionsIn(list), GetParam().connections);
    for (const Answer& a : list) {
        EXPECT_EQ(a.status, GetParam().connections > 1 ? 206 : 200);
        EXPECT_EQ(a.sent, a.last - a.first + 1);
    }
    expectAskedOnce(list);
}

INSTANTIATE_TEST_SUITE_P(Http, PiecesPerConnection,
                         ::testing::Values(Split{1, 3 << 20}, Split{2, 3 << 20}, Split{8, 6 << 20}, Split{16, 16 << 20}),
                         [](const auto& info) { return std::to_string(info.param.connections) + "_connections"; });

TEST_F(Pieces, AFileNoLargerThanTheFirstAnswerComesInThatAnswer)
{
    serve(200 * 1024);
    auto d = downloader(8);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    EXPECT_EQ(answers().size(), 1u);
}

TEST_F(Pieces, AServerThatIgnoresRangesGivesTheFileOverOneConnection)
{
    serve(3 << 20, {"--ignore-ranges"});
    auto d = downloader(8);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    const auto list = answers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].status, 200);
}

TEST_F(Pieces, AFileChangedMidwayIsFetchedAgainFromItsStart)
{
    // The first answer and the first request of each other connection see one version; the
    // next request, the first piece's second, sees another.
    serve(2 << 20, {"--rate", QString::number(1 << 20), "--change-after", "4"});
    std::reverse(body.begin(), body.end());
    auto d = downloader(4);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    // Over one connection from the start: the whole new version in one answer.
    const auto list = answers();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const Answer& a) { return a.status == 200 && a.sent == body.size(); }));
}

TEST_F(Pieces, ABrokenConnectionResumesItsOwnPieceWhileTheOthersGoOn)
{
    const qint64 dropAt = (3 << 20) + 300 * 1024; // deeper into its piece than one read buffer
    serve(4 << 20, {"--drop-at", QString::number(dropAt)});
    auto d = downloader(8);
    QSignalSpy retrying(d.get(), &DownloaderIII::DownloadRetrying);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    EXPECT_EQ(retrying.size(), 1);
    const auto list = answers();
    // The broken answer, then its piece asked again from where it broke, on a new connection.
    const auto broken = std::find_if(list.begin(), list.end(), [](const Answer& a) { return a.sent < a.last - a.first + 1; });
    ASSERT_NE(broken, list.end());
    EXPECT_EQ(broken->first + broken->sent, dropAt);
    const auto resumed = std::find_if(list.begin(), list.end(), [&](const Answer& a) { return a.first > broken->first && a.first <= dropAt && a.first >= dropAt - ReadBuffer; });
    ASSERT_NE(resumed, list.end());
    // The broken answer's request takes its place: never one more than the connections.
    EXPECT_LE(atOnce, 8);
    // What arrived covers the file, fetching at most one read buffer twice.
    qint64 sent = 0;
    for (const Answer& a : list)
        sent += a.sent;
    EXPECT_GE(sent, body.size());
    EXPECT_LE(sent, body.size() + ReadBuffer);
}

class PiecesUnderAHostLimit : public Pieces, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override { NetworkAccess::program().setPerHost(NetworkAccess::DefaultPerHost); }
};

TEST_P(PiecesUnderAHostLimit, AFilesConnectionsKeepToTheProgramsLimitForTheirHost)
{
    const int limit = GetParam();
    NetworkAccess::program().setPerHost(limit);
    serve(4 << 20, {"--rate", QString::number(8 << 20)});
    auto d = downloader(8);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    const auto list = answers();
    EXPECT_EQ(atOnce, limit);
    expectAskedOnce(list);
}

INSTANTIATE_TEST_SUITE_P(Http, PiecesUnderAHostLimit, ::testing::Values(1, 3),
                         [](const auto& info) { return "limit_" + std::to_string(info.param); });

TEST_F(Pieces, StopAndStartContinueEveryPieceWhereItWas)
{
    serve(8 << 20, {"--rate", QString::number(2 << 20)});
    {
        auto d = downloader(8);
        QSignalSpy progress(d.get(), &DownloaderIII::DownloadProgress);
        d->BeginDownload(server.url("/clip.mp4").toString(), target);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->FileSize().whole() > 0 && progress.size() > 0 &&
                                                 progress.last().first().value<ByteCount>().whole() > (2 << 20); },
                                    10000));
        d->CancelAllDownload();
    }
    answers(); // the server has seen every connection go
    EXPECT_FALSE(QFile::exists(target));
    const auto record = ResumeRecords::find(PartialFile::pathOf(target));
    ASSERT_TRUE(record && record->pieced);
    // The address may carry a token: the record is its owner's alone.
    EXPECT_EQ(QFile::permissions(ResumeRecords::pathOf(PartialFile::pathOf(target))) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner), QFile::Permissions());
    ASSERT_EQ(record->missing.size(), 8u);
    qint64 missing = 0;
    for (const auto& span : record->missing)
        missing += span.to - span.from;
    EXPECT_LT(missing, body.size() - (2 << 20));
    server.clearRequests();

    // A new downloader, as after a restart of the program with the job list kept.
    auto d = downloader(8);
    ASSERT_TRUE(run(*d));
    expectDoneAndClean();
    // Only the missing spans were asked for, each once.
    qint64 asked = 0;
    for (const Answer& a : answers()) {
        EXPECT_EQ(a.status, 206);
        asked += a.last - a.first + 1;
        const bool inMissing = std::any_of(record->missing.begin(), record->missing.end(),
                                           [&](const auto& s) { return a.first >= s.from && a.last < s.to; });
        EXPECT_TRUE(inMissing) << a.first << "-" << a.last;
    }
    EXPECT_EQ(asked, missing);
}

// A disk that cannot take the file: failed at once, not retried, nothing under the target's name.
struct Disk {
    const char* name;
    const char* reason;
};

class FullDisk : public Pieces, public ::testing::WithParamInterface<Disk> {
protected:
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.filePath("disk")).constData(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_P(FullDisk, AFailedWriteEndsThePiecedTransfer)
{
    serve(4 << 20);
    std::unique_ptr<FileSizeLimit> limit;
    if (QByteArray(GetParam().name) == "tmpfs") {
        QDir().mkpath(dir.filePath("disk"));
        mounted = ::mount("tmpfs", QFile::encodeName(dir.filePath("disk")).constData(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)";
        target = dir.filePath("disk/clip.mp4");
    } else {
        limit = std::make_unique<FileSizeLimit>(1 << 20);
        ASSERT_TRUE(limit->active());
    }
    auto d = downloader(8);
    QSignalSpy error(d.get(), &DownloaderIII::DownloadError);
    QSignalSpy retrying(d.get(), &DownloaderIII::DownloadRetrying);
    QSignalSpy done(d.get(), &DownloaderIII::DownloadComplete);
    d->BeginDownload(server.url("/clip.mp4").toString(), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 10000));
    EXPECT_EQ(error.first().first().toString(), GetParam().reason);
    EXPECT_TRUE(retrying.isEmpty());
    EXPECT_TRUE(done.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}

INSTANTIATE_TEST_SUITE_P(Http, FullDisk,
                         ::testing::Values(Disk{"tmpfs", "disk full"}, Disk{"file_size_limit", "File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
