#include "download/DownloaderIII.h"
#include "download/PartialFile.h"
#include "download/ResumeRecords.h"
#include "support/FileSizeLimit.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <memory>

namespace {

// The events of one downloader, in order.
struct Events {
    struct Event {
        QString kind;
        ByteCount count;
        QString text;
        ByteCount fileSize;
    };
    explicit Events(DownloaderIII& d)
    {
        QObject::connect(&d, &DownloaderIII::DownloadProgress, &d,
                         [this, &d](ByteCount c) { add({"progress", c, {}, d.FileSize()}); });
        QObject::connect(&d, &DownloaderIII::DownloadComplete, &d, [this](ByteCount c) { add({"complete", c, {}, {}}); });
        QObject::connect(&d, &DownloaderIII::DownloadCancelled, &d, [this](ByteCount c) { add({"cancelled", c, {}, {}}); });
        QObject::connect(&d, &DownloaderIII::DownloadError, &d, [this](const QString& t) { add({"error", {}, t, {}}); });
        QObject::connect(&d, &DownloaderIII::DownloadRetrying, &d, [this](int retry, int waitMs, const QString& why) {
            add({"retrying", ByteCount::fromWhole(retry), why, {}});
            waits.push_back(waitMs);
        });
    }
    void add(const Event& e)
    {
        list.push_back(e);
        if (isEnd(e) && loop)
            loop->quit();
    }
    static bool isEnd(const Event& e) { return e.kind != "progress" && e.kind != "retrying"; }
    // Runs the event loop until a final event (complete, cancelled, error) or the time is up.
    bool waitForEnd(int ms = 10000)
    {
        if (hasEnd())
            return true;
        QEventLoop l;
        loop = &l;
        QTimer::singleShot(ms, &l, &QEventLoop::quit);
        l.exec();
        loop = nullptr;
        return hasEnd();
    }
    bool hasEnd() const
    {
        for (const auto& e : list)
            if (isEnd(e))
                return true;
        return false;
    }
    QStringList kinds() const
    {
        QStringList k;
        for (const auto& e : list)
            if (k.isEmpty() || k.last() != e.kind)
                k << e.kind; // repeated progress counts once
        return k;
    }
    const Event* last(const QString& kind) const
    {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    std::vector<Event> list;
    std::vector<int> waits; // of the retries, in order
    QEventLoop* loop = nullptr;
};

// Retries at once and a stall time no healthy local transfer reaches: tests stay fast.
TransferTiming fastTiming(int stallMs = 5000)
{
    return TransferTiming{{5, 5, 5, 5, 5}, stallMs};
}

void letLoopRun(int ms)
{
    QEventLoop l;
    QTimer::singleShot(ms, &l, &QEventLoop::quit);
    l.exec();
}

// The read buffer of the transfer: what a broken connection may make it fetch twice.
constexpr qint64 ReadBuffer = 256 * 1024;

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class HttpTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath("clip.flv");
    }
    // Files in the folder other than the target and its partial file: leftovers of the transfer.
    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // The record of a partial file stays with it, never alone.
        if (names.contains("clip.flv.part"))
            names.removeAll("clip.flv.part.resume");
        names.removeAll("clip.flv");
        names.removeAll("clip.flv.part");
        return names;
    }
    QString partial() const { return PartialFile::pathOf(target); }
    // The one request that asked for a range.
    LocalHttpServer::Request rangeRequest() const
    {
        const auto found = server.requestsWith("Range");
        EXPECT_EQ(found.size(), 1);
        return found.value(0);
    }
    LocalHttpServer server;
    QTemporaryDir dir;
    QString target;
};

struct TransferCase {
    const char* name;
    CannedReply reply;
    QByteArray existing;   // content of the target before the transfer
    QByteArray expected;   // target content after the transfer ("<missing>": none)
    const char* error;     // expected error text, or nullptr for a completion
    QByteArray partial;    // content of the partial file after it ("<missing>": none)
    int retries;           // retries after passing failures
};

const QByteArray Body = LocalHttpServer::patternBody(300000);

class TransferTable : public HttpTransfer, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTable, EndsWithItsEventAndTheRightFile)
{
    const TransferCase& c = GetParam();
    server.serve("/media", c.reply);
    server.serve("/moved", CannedReply::redirect(server.url("/final").toEncoded()));
    server.serve("/final", CannedReply::sized(Body));
    if (!c.existing.isNull())
        writeFile(target, c.existing);
    DownloaderIII d;
    d.Timing = fastTiming();
    Events ev(d);
    const bool redirect = std::string_view(c.name) == "redirect";
    d.BeginDownload(server.url(redirect ? "/moved" : "/media").toString(), target);
    ASSERT_TRUE(ev.waitForEnd());
    letLoopRun(50); // nothing may follow the end
    EXPECT_EQ(contentOf(target), c.expected);
    EXPECT_EQ(contentOf(partial()), c.partial);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(ev.waits.size(), size_t(c.retries));
    if (c.error) {
        EXPECT_EQ(ev.kinds().filter("complete"), QStringList());
        ASSERT_NE(ev.last("error"), nullptr);
        EXPECT_EQ(ev.last("error")->text, c.error);
        EXPECT_EQ(ev.kinds().last(), "error");
    } else {
        ASSERT_EQ(ev.kinds(), (QStringList{"progress", "complete"})) << (ev.last("error") ? ev.last("error")->text.toStdString() : "");
        EXPECT_EQ(ev.last("complete")->count, ByteCount::fromWhole(c.expected.size()));
        EXPECT_EQ(ev.last("progress")->count, ByteCount::fromWhole(c.expected.size()));
        EXPECT_EQ(d.Filename(), target);
        EXPECT_FALSE(d.IsRtmp);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Http, TransferTable,
    ::testing::Values(
        TransferCase{"sized", CannedReply::sized(Body), {}, Body, nullptr, "<missing>", 0},
        TransferCase{"no_length", CannedReply::withoutLength(Body), {}, Body, nullptr, "<missing>", 0},
        TransferCase{"redirect", {}, {}, Body, nullptr, "<missing>", 0},
        TransferCase{"empty_body", CannedReply::sized(""), {}, "", nullptr, "<missing>", 0},
        // A failure never touches what is under the target's name.
        TransferCase{"not_found", CannedReply::error(404, "Not Found", "missing page"), QByteArray("old"), "old", "404 Not Found", "<missing>", 0},
        TransferCase{"not_found_no_target", CannedReply::error(404, "Not Found", "missing page"), {}, "<missing>", "404 Not Found", "<missing>", 0},
        TransferCase{"forbidden", CannedReply::error(403, "Forbidden"), {}, "<missing>", "403 Forbidden", "<missing>", 0},
        TransferCase{"redirect_loop", CannedReply::redirect("/media"), {}, "<missing>", "Too many redirects", "<missing>", 0},
        // Passing failures are tried again five times, then the last reason stands.
        TransferCase{"server_error", CannedReply::error(503, "Service Unavailable", "busy"), {}, "<missing>", "503 Service Unavailable", "<missing>", 5},
        TransferCase{"cut_off", CannedReply::cutOff(Body.left(100000), Body.size()), {}, "<missing>",
                     "Connection closed after 100000 of 300000 bytes", Body.left(100000), 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransfer, TheFileSizeOfEveryReportIsTheStatedSizeOrZero)
{
    server.serve("/sized", CannedReply::slow(Body, 50000, 5));
    server.serve("/unsized", CannedReply::withoutLength(Body));
    for (const auto& [path, size] : {std::pair{"/sized", Body.size()}, std::pair{"/unsized", qsizetype(0)}}) {
        DownloaderIII d;
        Events ev(d);
        d.BeginDownload(server.url(path).toString(), target);
        ASSERT_TRUE(ev.waitForEnd());
        for (const auto& e : ev.list) {
            if (e.kind == "progress") {
                EXPECT_EQ(e.fileSize, ByteCount::fromWhole(size)) << path;
            }
        }
    }
}

TEST_F(HttpTransfer, TheRequestBypassesCaches)
{
    server.serve("/media", CannedReply::sized("x"));
    DownloaderIII d;
    Events ev(d);
    d.BeginDownload(server.url("/media").toString(), target);
    ASSERT_TRUE(ev.waitForEnd());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().headers.toLower().contains("cache-control: no-cache"))
        << server.requests().first().headers.toStdString();
}

TEST_F(HttpTransfer, CancelMidwayKeepsThePartialFileAndLeavesTheTargetAlone)
{
    server.serve("/slow", CannedReply::slow(Body, 10000, 20));
    writeFile(target, "previous content");
    DownloaderIII d;
    Events ev(d);
    ByteCount cancelledAt;
    QObject::connect(&d, &DownloaderIII::DownloadProgress, &d, [&](ByteCount c) {
        if (c > ByteCount{} && !d.Cancelled) {
            cancelledAt = c;
            EXPECT_TRUE(d.CancelAllDownload(true));
        }
    });
    d.BeginDownload(server.url("/slow").toString(), target);
    ASSERT_TRUE(ev.waitForEnd());
    letLoopRun(150);
    EXPECT_EQ(ev.kinds(), (QStringList{"progress", "cancelled"}));
    EXPECT_EQ(ev.last("cancelled")->count, cancelledAt);
    EXPECT_LT(cancelledAt, ByteCount::fromWhole(Body.size()));
    EXPECT_TRUE(d.Aborted);
    EXPECT_TRUE(d.Cancelled);
    EXPECT_EQ(contentOf(target), QByteArray("previous content"));
    EXPECT_EQ(contentOf(partial()), Body.left(cancelledAt.whole()));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(HttpTransfer, AnOwnerMayDestroyTheDownloaderFromItsHandler)
{
    server.serve("/slow", CannedReply::slow(Body, 10000, 10));
    auto* d = new DownloaderIII;
    QPointer<DownloaderIII> watch(d);
    QObject::connect(d, &DownloaderIII::DownloadProgress, d, [&](ByteCount) { delete d; });
    d->BeginDownload(server.url("/slow").toString(), target);
    for (int i = 0; i < 100 && watch; ++i)
        letLoopRun(20);
    EXPECT_TRUE(watch.isNull());
    // As at the end of the program: the partial file stays for a resume, the target is untouched.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_GT(QFileInfo(partial()).size(), 0);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(HttpTransfer, ASecondTransferIntoTheSameFileIsRefusedAndTheFirstGoesOn)
{
    server.serve("/slow", CannedReply::slow(Body, 30000, 10));
    DownloaderIII first;
    Events firstEvents(first);
    first.BeginDownload(server.url("/slow").toString(), target);
    DownloaderIII second;
    Events secondEvents(second);
    second.BeginDownload(server.url("/slow").toString(), target);
    EXPECT_EQ(secondEvents.kinds(), QStringList{"error"});
    EXPECT_TRUE(secondEvents.last("error")->text.startsWith("Another download is writing")) << secondEvents.last("error")->text.toStdString();
    ASSERT_TRUE(firstEvents.waitForEnd());
    EXPECT_EQ(firstEvents.kinds().last(), "complete");
    EXPECT_TRUE(contentOf(target) == Body);
    // Once the first has ended, the file is free again.
    DownloaderIII third;
    Events thirdEvents(third);
    third.BeginDownload(server.url("/slow").toString(), target);
    ASSERT_TRUE(thirdEvents.waitForEnd());
    EXPECT_EQ(thirdEvents.kinds().last(), "complete");
}

// The page's cookie stays with its origin: the probe and the transfer follow a redirect on
// the same origin with it, and one to another port (another origin) without it, also when
// the chain comes back; the referrer goes everywhere and the file comes whole.
TEST_F(HttpTransfer, ARedirectToAnotherOriginLeavesThePagesCookieBehind)
{
    LocalHttpServer other;
    ASSERT_TRUE(other.isListening());
    server.serve("/start", CannedReply::redirect("/here"));
    server.serve("/here", CannedReply::redirect(other.url("/there").toEncoded(), 307));
    other.serve("/there", CannedReply::redirect(server.url("/back").toEncoded()));
    server.serve("/back", CannedReply::sized(Body));
    const QByteArray cookie = "session=s3cret";
    const QByteArray referer = "http://page.example/watch";

    DownloaderIII probe;
    probe.RequestHeaders = {{"Cookie", cookie}, {"Referer", referer}};
    QSignalSpy probeEnded(&probe, &DownloaderIII::ProbeEnded);
    probe.GetURLFileSize(server.url("/start").toString());
    ASSERT_TRUE(probeEnded.wait(10000));
    EXPECT_EQ(probe.FileSize(), ByteCount::fromWhole(Body.size()));

    DownloaderIII d;
    d.RequestHeaders = probe.RequestHeaders;
    Events ev(d);
    d.BeginDownload(server.url("/start").toString(), target);
    ASSERT_TRUE(ev.waitForEnd());
    ASSERT_EQ(ev.kinds().last(), "complete") << (ev.last("error") ? ev.last("error")->text.toStdString() : "");
    EXPECT_EQ(contentOf(target), Body);

    QList<LocalHttpServer::Request> sent = server.requests();
    sent += other.requests();
    ASSERT_EQ(sent.size(), 8) << "four steps, for the probe and the transfer";
    for (const auto& request : sent) {
        const bool firstOrigin = request.path == "/start" || request.path == "/here";
        EXPECT_EQ(request.header("Cookie"), firstOrigin ? cookie : QByteArray()) << request.path.constData();
        EXPECT_EQ(request.header("Referer"), referer) << request.path.constData();
    }
}

// A file under the target's name that the program did not make is the user's: it is never
// truncated or replaced, whether it was there at the start or came during the transfer.
TEST_F(HttpTransfer, AFileUnderTheTargetsNameStaysByteForByteAndTheDownloadGoesBesideIt)
{
    const QByteArray users(500000, 'x');
    server.serve("/slow", CannedReply::slow(Body, 50000, 30));
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "there at the start" : "made during the transfer");
        QFile::remove(target);
        QFile::remove(dir.filePath("clip(1).flv"));
        if (before)
            writeFile(target, users);
        DownloaderIII d;
        d.Timing = fastTiming();
        Events ev(d);
        if (!before)
            QObject::connect(&d, &DownloaderIII::DownloadProgress, &d, [&] {
                if (!QFile::exists(target))
                    writeFile(target, users);
            });
        d.BeginDownload(server.url("/slow").toString(), target);
        ASSERT_TRUE(ev.waitForEnd());
        ASSERT_EQ(ev.kinds().last(), "complete") << (ev.last("error") ? ev.last("error")->text.toStdString() : "");
        EXPECT_EQ(contentOf(target), users);
        EXPECT_EQ(d.Filename(), target);
        EXPECT_EQ(d.SavedPath(), dir.filePath("clip(1).flv"));
        EXPECT_EQ(contentOf(d.SavedPath()), Body);
        EXPECT_FALSE(QFile::exists(partial()));
    }
}

// Asked for the file as it is, a server that sends it compressed anyway sends bytes that
// are not the file: the transfer fails and says why, the probe leaves the size unknown.
TEST_F(HttpTransfer, AnEncodedBodyIsNeverSavedAsTheFile)
{
    QProcess gzip;
    gzip.start("gzip", {"-c"});
    ASSERT_TRUE(gzip.waitForStarted());
    gzip.write(Body);
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished());
    CannedReply packed = CannedReply::sized(gzip.readAllStandardOutput());
    packed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.serve("/packed", packed);

    DownloaderIII d;
    d.Timing = fastTiming();
    Events ev(d);
    d.BeginDownload(server.url("/packed").toString(), target);
    ASSERT_TRUE(ev.waitForEnd());
    letLoopRun(50);
    EXPECT_EQ(ev.kinds(), QStringList{"error"});
    EXPECT_EQ(ev.last("error")->text,
              "The server sent the file encoded (Content-Encoding: gzip) instead of as it is");
    EXPECT_TRUE(server.requests().value(0).header("Accept-Encoding") == "identity");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());

    DownloaderIII probe;
    Events probed(probe);
    probe.GetURLFileSize(server.url("/packed").toString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.FileSize() == ByteCount::fromWhole(-1); }, 5000));
}

struct BadInputCase {
    const char* name;
    QString url;      // "<server>" stands for the local server's address
    QString target;   // "<dir>" stands for the test folder
    const char* error;
};

class BadInput : public HttpTransfer, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, GivesDownloadErrorWithADescription)
{
    server.serve("/media", CannedReply::sized(Body));
    QString url = GetParam().url;
    url.replace("<server>", server.url("").toString());
    QString file = GetParam().target;
    file.replace("<dir>", dir.path());
    writeFile(dir.filePath("plain-file"), "x");
    DownloaderIII d;
    Events ev(d);
    d.BeginDownload(url, file);
    ev.waitForEnd();
    letLoopRun(50);
    EXPECT_EQ(ev.kinds(), QStringList{"error"});
    ASSERT_NE(ev.last("error"), nullptr);
    EXPECT_TRUE(ev.last("error")->text.contains(GetParam().error)) << ev.last("error")->text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("clip.flv")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"plain-file"});
    EXPECT_EQ(server.requests().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Http, BadInput,
    ::testing::Values(
        BadInputCase{"words", "not an address", "<dir>/clip.flv", "not a valid address"},
        BadInputCase{"empty", "", "<dir>/clip.flv", "not a valid address"},
        BadInputCase{"no_host", "http://", "<dir>/clip.flv", "not a valid address"},
        BadInputCase{"rtmp_without_play_path", "rtmp://127.0.0.1/vod/clip", "<dir>/clip.flv", "needs a play path"},
        BadInputCase{"local_file", "file:///etc/passwd", "<dir>/clip.flv", "unsupported scheme"},
        BadInputCase{"missing_folder", "<server>/media", "<dir>/no/such/folder/clip.flv", "Cannot create"},
        BadInputCase{"folder_is_a_file", "<server>/media", "<dir>/plain-file/clip.flv", "Cannot create"},
        BadInputCase{"target_is_a_folder", "<server>/media", "<dir>", "Cannot create"}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up during the transfer: a small file system of our own (needs mount
// rights), or a limit on the size of the files this process writes.
class SmallDisk : public HttpTransfer {
protected:
    bool mountTmpfs(const char* options)
    {
        mountPoint = dir.filePath("disk");
        QDir().mkpath(mountPoint);
        mounted = ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options) == 0;
        return mounted;
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }
    // A 2 MiB body into `file`, which cannot hold it: an error with the reason, at once
    // (asking again does not mend it), nothing under the target's name and nothing beside
    // it but the partial file.
    void expectTheWriteFails(const QString& file, const char* reason)
    {
        const QByteArray big = LocalHttpServer::patternBody(2 * 1024 * 1024);
        server.serve("/big", CannedReply::sized(big));
        DownloaderIII d;
        d.Timing = fastTiming();
        Events ev(d);
        d.BeginDownload(server.url("/big").toString(), file);
        ASSERT_TRUE(ev.waitForEnd());
        letLoopRun(50);
        EXPECT_EQ(ev.kinds().filter(QRegularExpression("retrying|complete")), QStringList());
        ASSERT_EQ(ev.kinds().last(), "error");
        EXPECT_EQ(ev.last("error")->text, reason);
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QFileInfo(file).fileName() + ".part", QFileInfo(file).fileName() + ".part.resume"}));
    }
    QString mountPoint;
    bool mounted = false;
};

TEST_F(SmallDisk, AFullDiskDuringTheTransferIsAnErrorAndLeavesNoPartialFile)
{
    if (!mountTmpfs("size=256k"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)";
    expectTheWriteFails(mountPoint + "/clip.flv", "disk full");
}

TEST_F(SmallDisk, AFileSizeLimitDuringTheTransferIsAnErrorAndLeavesNoPartialFile)
{
    const FileSizeLimit limit(256 * 1024);
    ASSERT_TRUE(limit.active());
    expectTheWriteFails(target, "File too large");
}

TEST_F(SmallDisk, AReadOnlyFolderIsAnError)
{
    if (!mountTmpfs("size=64k,mode=0755") ||
        ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root or CAP_SYS_ADMIN)";
    server.serve("/media", CannedReply::sized(Body));
    DownloaderIII d;
    Events ev(d);
    d.BeginDownload(server.url("/media").toString(), mountPoint + "/clip.flv");
    ev.waitForEnd();
    EXPECT_EQ(ev.kinds(), QStringList{"error"});
    EXPECT_TRUE(ev.last("error") && ev.last("error")->text.contains("Read-only"));
}

// Resume: a partial file this program wrote is continued with a range request.
class Resume : public HttpTransfer {
protected:
    // One transfer to its end with fast retries; the events it raised.
    std::unique_ptr<Events> run(DownloaderIII& d, const char* path = "/media")
    {
        auto ev = std::make_unique<Events>(d);
        d.BeginDownload(server.url(path).toString(), target);
        EXPECT_TRUE(ev->waitForEnd());
        letLoopRun(50);
        return ev;
    }
    void expectFinishedByteForByte(const Events& ev, const QByteArray& body)
    {
        ASSERT_EQ(ev.kinds().last(), "complete") << (ev.last("error") ? ev.last("error")->text.toStdString() : "");
        EXPECT_EQ(ev.last("complete")->count, ByteCount::fromWhole(body.size()));
        EXPECT_TRUE(contentOf(target) == body) << "target differs";
        EXPECT_FALSE(QFile::exists(partial()));
        EXPECT_EQ(leftovers(), QStringList());
    }
    const QByteArray ETag = "\"v1\"";
    const qint64 Half = Body.size() / 2;
};

TEST_F(Resume, AConnectionDroppedAtHalfIsResumedFromWhereItBroke)
{
    server.serveInTurn("/media", {CannedReply::ranged(Body, ETag).droppedAfter(Half), CannedReply::ranged(Body, ETag)});
    DownloaderIII d;
    d.Timing = fastTiming();
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    const auto first = server.requests().value(0);
    const auto resumed = rangeRequest();
    EXPECT_EQ(first.header("Range"), "");
    EXPECT_EQ(resumed.header("Range"), "bytes=" + QByteArray::number(first.bodySent) + "-");
    EXPECT_EQ(resumed.header("If-Range"), ETag);
    EXPECT_EQ(first.bodySent + resumed.bodySent, Body.size());
    EXPECT_EQ(ev->waits.size(), 1u);
    // Offsets are bytes of the file, never of a compressed form of it.
    EXPECT_EQ(first.header("Accept-Encoding"), "identity");
    EXPECT_EQ(resumed.header("Accept-Encoding"), "identity");
}

TEST_F(Resume, StopThenStartAsksOnlyForTheRest)
{
    server.serve("/media", CannedReply::ranged(Body, ETag));
    server.serve("/slow", [this] {
        CannedReply r = CannedReply::ranged(Body, ETag);
        r.pieceSize = 10000;
        r.pauseMs = 10;
        return r;
    }());
    {
        DownloaderIII first;
        QObject::connect(&first, &DownloaderIII::DownloadProgress, &first, [&](ByteCount c) {
            if (c >= ByteCount::fromWhole(Half) && !first.Cancelled)
                first.CancelAllDownload();
        });
        const auto ev = run(first, "/slow");
        ASSERT_NE(ev->last("cancelled"), nullptr);
    }
    const qint64 kept = QFileInfo(partial()).size();
    ASSERT_GE(kept, Half);
    ASSERT_LT(kept, Body.size());
    EXPECT_FALSE(QFile::exists(target));

    // Another instance, as the restarted job has: the same address continues the file.
    DownloaderIII second;
    second.Timing = fastTiming();
    const auto ev = run(second, "/slow");
    expectFinishedByteForByte(*ev, Body);
    const auto resumed = rangeRequest();
    EXPECT_EQ(resumed.header("Range"), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_LE(server.requests().value(0).bodySent + resumed.bodySent, Body.size() + ReadBuffer);
}

TEST_F(Resume, APartialFileOfAnotherAddressIsNotContinued)
{
    writeFile(partial(), "bytes of something else");
    ResumeRecords::remember(partial(), {server.url("/other").toString(), ETag, Body.size()});
    server.serve("/media", CannedReply::ranged(Body, ETag));
    DownloaderIII d;
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    EXPECT_EQ(server.requestsWith("Range").size(), 0);
}

// Answers that do not fit the partial file make the transfer start over into it.
struct StartOverCase {
    const char* name;
    QList<CannedReply> answers; // from the range request on; the last one repeats
    QByteArray expected;
};

class StartOver : public Resume, public ::testing::WithParamInterface<StartOverCase> {};

const QByteArray ChangedBody = LocalHttpServer::patternBody(310000).right(250000);

TEST_P(StartOver, TheResultIsTheWholeNewBody)
{
    const StartOverCase& c = GetParam();
    server.serveInTurn("/media", QList<CannedReply>{CannedReply::ranged(Body, "\"v1\"").droppedAfter(Body.size() / 2)} + c.answers);
    DownloaderIII d;
    d.Timing = fastTiming();
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, c.expected);
    const auto resumed = rangeRequest();
    EXPECT_EQ(resumed.header("Range"), "bytes=" + QByteArray::number(Body.size() / 2) + "-");
    EXPECT_EQ(resumed.header("If-Range"), "\"v1\"");
}

INSTANTIATE_TEST_SUITE_P(
    Http, StartOver,
    ::testing::Values(
        StartOverCase{"server_ignores_ranges", {CannedReply::sized(Body)}, Body},
        StartOverCase{"etag_changed", {CannedReply::ranged(ChangedBody, "\"v2\"")}, ChangedBody},
        // The same ETag, but a range of another total: the server's validator lies.
        StartOverCase{"range_of_another_total", {CannedReply::ranged(ChangedBody, "\"v1\"")}, ChangedBody}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resume, ARangeNotSatisfiableOnACompletePartialFileCompletesIt)
{
    // Stopped after the last byte had landed, before the move into place.
    writeFile(partial(), Body);
    ResumeRecords::remember(partial(), {server.url("/media").toString(), ETag, Body.size()});
    server.serve("/media", CannedReply::ranged(Body, ETag));
    DownloaderIII d;
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=" + QByteArray::number(Body.size()) + "-");
    EXPECT_EQ(server.requests()[0].bodySent, 0);
}

TEST_F(Resume, WithoutAStrongETagLastModifiedChecksTheRange)
{
    CannedReply first = CannedReply::sized(Body).droppedAfter(Half);
    first.headers = {{"ETag", "W/\"weak\""}, {"Last-Modified", "Sun, 13 Dec 2026 01:00:00 GMT"}};
    server.serveInTurn("/media", {first, CannedReply::sized(Body)});
    DownloaderIII d;
    d.Timing = fastTiming();
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    EXPECT_EQ(rangeRequest().header("If-Range"), "Sun, 13 Dec 2026 01:00:00 GMT");
}

class Retry : public Resume {};

TEST_F(Retry, ServerErrorsAreRetriedWithTheGrowingWaitsOfTheTiming)
{
    const CannedReply busy = CannedReply::error(500, "Internal Server Error");
    server.serveInTurn("/media", {busy, busy, busy, CannedReply::sized(Body)});
    DownloaderIII d;
    d.Timing = TransferTiming{{10, 20, 40, 80, 160}, 5000};
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(ev->waits, (std::vector<int>{10, 20, 40}));
    ASSERT_NE(ev->last("retrying"), nullptr);
    EXPECT_EQ(ev->last("retrying")->text, "500 Internal Server Error");
}

TEST_F(Retry, AServerThatSendsHeadersAndThenNothingIsAskedAgainAfterTheStallTime)
{
    server.serveInTurn("/media", {CannedReply::ranged(Body, ETag).stalledAfter(0), CannedReply::ranged(Body, ETag)});
    DownloaderIII d;
    d.Timing = fastTiming(400);
    QElapsedTimer clock;
    clock.start();
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(ev->waits.size(), 1u);
    EXPECT_EQ(ev->last("retrying")->text, "No data for 0.4 s");
}

TEST_F(Retry, AStallInTheMiddleIsResumed)
{
    server.serveInTurn("/media", {CannedReply::ranged(Body, ETag).stalledAfter(Half), CannedReply::ranged(Body, ETag)});
    DownloaderIII d;
    d.Timing = fastTiming(400);
    const auto ev = run(d);
    expectFinishedByteForByte(*ev, Body);
    EXPECT_EQ(rangeRequest().header("Range"), "bytes=" + QByteArray::number(Half) + "-");
}

TEST_F(Retry, ARefusedConnectionIsRetriedAndReported)
{
    // A port that was free a moment ago: nothing listens there.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    DownloaderIII d;
    d.Timing = fastTiming();
    Events ev(d);
    d.BeginDownload(QStringLiteral("http://127.0.0.1:%1/media").arg(port), target);
    ASSERT_TRUE(ev.waitForEnd());
    EXPECT_EQ(ev.kinds(), (QStringList{"retrying", "error"}));
    EXPECT_EQ(ev.waits.size(), 5u);
    EXPECT_EQ(ev.last("error")->text, "Connection refused");
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(partial()));
}


class Probe : public HttpTransfer {};

TEST_F(Probe, EndsAtTheFirstReportWithASize)
{
    const QByteArray big = LocalHttpServer::patternBody(8 * 1024 * 1024);
    server.serve("/big", CannedReply::slow(big, 64 * 1024, 10));
    DownloaderIII d;
    Events ev(d);
    d.GetURLFileSize(server.url("/big").toString());
    EXPECT_TRUE(d.Filename().startsWith("temp"));
    EXPECT_FALSE(d.Filename().contains(':'));
    for (int i = 0; i < 100 && ev.list.empty(); ++i)
        letLoopRun(20);
    letLoopRun(300);
    ASSERT_EQ(ev.list.size(), 1u);
    EXPECT_EQ(ev.list[0].kind, "progress");
    EXPECT_EQ(ev.list[0].fileSize, ByteCount::fromWhole(big.size()));
    EXPECT_EQ(d.FileSize(), ByteCount::fromWhole(big.size()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(Probe, AServerWithoutASizeReportsZeroAndNeverCompletes)
{
    server.serve("/unsized", CannedReply::withoutLength(Body));
    DownloaderIII d;
    Events ev(d);
    d.GetURLFileSize(server.url("/unsized").toString());
    for (int i = 0; i < 100 && server.requests().isEmpty(); ++i)
        letLoopRun(20);
    letLoopRun(300);
    ASSERT_FALSE(ev.list.empty());
    for (const auto& e : ev.list) {
        EXPECT_EQ(e.kind, "progress");
        EXPECT_EQ(e.fileSize, ByteCount{});
    }
    EXPECT_EQ(ev.list.back().count, ByteCount::fromWhole(Body.size()));
}

// A server that never answers, or answers and then stalls, holds a probe no longer than
// the stall time; the size is then unknown, as for a stream.
TEST_F(Probe, ASilentOrStallingServerEndsTheProbeWithTheSizeUnknown)
{
    CannedReply silent;
    silent.silent = true;
    server.serve("/silent", silent);
    server.serve("/stalling", CannedReply::withoutLength(Body).stalledAfter(1000));
    for (const char* path : {"/silent", "/stalling"}) {
        DownloaderIII d;
        d.Timing = fastTiming(300);
        Events ev(d);
        d.GetURLFileSize(server.url(path).toString());
        for (int i = 0; i < 100 && d.FileSize() != ByteCount::fromWhole(-1); ++i)
            letLoopRun(20);
        EXPECT_EQ(d.FileSize(), ByteCount::fromWhole(-1)) << path;
        ASSERT_FALSE(ev.list.empty()) << path;
        EXPECT_EQ(ev.list.back().kind, "progress");
        EXPECT_EQ(ev.list.back().fileSize, ByteCount::fromWhole(-1));
        const size_t count = ev.list.size();
        letLoopRun(400);
        EXPECT_EQ(ev.list.size(), count) << path << ": nothing after the end";
    }
}

TEST_F(Probe, APlayPathGivesMinusOneAtOnce)
{
    DownloaderIII d;
    Events ev(d);
    d.GetURLFileSize("rtmp://127.0.0.1/vod", "clip");
    ASSERT_EQ(ev.list.size(), 1u);
    EXPECT_EQ(ev.list[0].kind, "progress");
    EXPECT_EQ(ev.list[0].count, ByteCount::fromWhole(-1));
    EXPECT_EQ(d.FileSize(), ByteCount::fromWhole(-1));
    letLoopRun(50);
    EXPECT_EQ(ev.list.size(), 1u);
}

} // namespace
