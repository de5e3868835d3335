#include "download/DownloaderIII.h"
#include "support/FileSizeLimit.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>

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
    }
    void add(const Event& e)
    {
        list.push_back(e);
        if (e.kind != "progress" && loop)
            loop->quit();
    }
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
            if (e.kind != "progress")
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
    QEventLoop* loop = nullptr;
};

void letLoopRun(int ms)
{
    QEventLoop l;
    QTimer::singleShot(ms, &l, &QEventLoop::quit);
    l.exec();
}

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
    // Files in the folder other than the target: leftovers of the transfer.
    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("clip.flv");
        return names;
    }
    LocalHttpServer server;
    QTemporaryDir dir;
    QString target;
};

struct TransferCase {
    const char* name;
    CannedReply reply;
    QByteArray existing;   // content of the target before the transfer
    QByteArray expected;   // target content after the transfer
    const char* error;     // expected error text part, or nullptr for a completion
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
    Events ev(d);
    const char* path = std::string_view(c.name) == "redirect" ? "/moved" : "/media";
    d.BeginDownload(server.url(path).toString(), target);
    ASSERT_TRUE(ev.waitForEnd());
    letLoopRun(50); // nothing may follow the end
    EXPECT_EQ(contentOf(target), c.expected);
    EXPECT_EQ(leftovers(), QStringList());
    if (c.error) {
        EXPECT_EQ(ev.kinds().filter("complete"), QStringList());
        ASSERT_NE(ev.last("error"), nullptr);
        EXPECT_TRUE(ev.last("error")->text.contains(c.error)) << ev.last("error")->text.toStdString();
        EXPECT_EQ(ev.kinds().last(), "error");
    } else {
        EXPECT_EQ(ev.kinds(), (QStringList{"progress", "complete"}));
        EXPECT_EQ(ev.last("complete")->count, ByteCount::fromWhole(c.expected.size()));
        EXPECT_EQ(ev.last("progress")->count, ByteCount::fromWhole(c.expected.size()));
        EXPECT_EQ(d.Filename(), target);
        EXPECT_FALSE(d.IsRtmp);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Http, TransferTable,
    ::testing::Values(
        TransferCase{"sized", CannedReply::sized(Body), {}, Body, nullptr},
        TransferCase{"no_length", CannedReply::withoutLength(Body), {}, Body, nullptr},
        TransferCase{"redirect", {}, {}, Body, nullptr},
        TransferCase{"empty_body", CannedReply::sized(""), {}, "", nullptr},
        TransferCase{"longer_target_replaced", CannedReply::sized("short body"), QByteArray(500000, 'x'), "short body", nullptr},
        TransferCase{"not_found", CannedReply::error(404, "Not Found", "missing page"), QByteArray("old"), "", "404"},
        TransferCase{"server_error", CannedReply::error(503, "Service Unavailable", "busy"), {}, "", "503"},
        TransferCase{"cut_off", CannedReply::cutOff(Body.left(100000), Body.size()), QByteArray("old"), "", "of 300000 bytes"}),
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

TEST_F(HttpTransfer, CancelMidwayLeavesTheTargetEmptyAndReportsTheBytesSoFar)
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
    EXPECT_EQ(contentOf(target), QByteArray(""));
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
    EXPECT_EQ(contentOf(target), QByteArray(""));
    EXPECT_EQ(leftovers(), QStringList());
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
    EXPECT_FALSE(QFile::exists(dir.filePath("clip.flv")) && QFileInfo(dir.filePath("clip.flv")).size() > 0);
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
    // A 2 MiB body into `file`, which cannot hold it: an error with the system's reason,
    // no completion, an empty target and nothing else left beside it.
    void expectTheWriteFails(const QString& file, const char* reason)
    {
        const QByteArray big = LocalHttpServer::patternBody(2 * 1024 * 1024);
        server.serve("/big", CannedReply::sized(big));
        writeFile(file, "older content");
        DownloaderIII d;
        Events ev(d);
        d.BeginDownload(server.url("/big").toString(), file);
        ASSERT_TRUE(ev.waitForEnd());
        letLoopRun(50);
        EXPECT_EQ(ev.kinds().filter("complete"), QStringList());
        ASSERT_NE(ev.last("error"), nullptr);
        EXPECT_TRUE(ev.last("error")->text.contains(reason)) << ev.last("error")->text.toStdString();
        EXPECT_EQ(contentOf(file), QByteArray(""));
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(file).fileName()});
    }
    QString mountPoint;
    bool mounted = false;
};

TEST_F(SmallDisk, AFullDiskDuringTheTransferIsAnErrorAndLeavesNoPartialFile)
{
    if (!mountTmpfs("size=256k"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)";
    expectTheWriteFails(mountPoint + "/clip.flv", "No space left");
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
