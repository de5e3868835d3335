// The capture helper and "Core.dll" as the program uses them: a capture file replayed to a
// message window, live capture on the loopback interface, and the refusals.
#include "HookTestSupport.h"
#include "RtmpBytes.h"
#include "SyntheticCapture.h"
#include "TestMessageWindow.h"
#include "WaitFor.h"

#include "download/DownloaderIII.h"
#include "monitor/DetectionRules.h"
#include "monitor/HookExports.h"
#include "monitor/MessageChannel.h"
#include "platform/ProgramFolder.h"

#include "support/LocalHttpServer.h"
#include "support/NginxRtmpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

namespace {

const QString WindowName = QString::fromLatin1(MessageChannel::Name.data(), qsizetype(MessageChannel::Name.size()));

using HandOffs = std::vector<std::pair<std::string, std::string>>;

// What the detection rules hand off for the texts, in order.
HandOffs handOffsOf(const QList<QByteArray>& texts)
{
    HandOffs found;
    DetectionRules rules;
    rules.SetHandOff([&](const std::string& url, const std::string& playPath) { found.emplace_back(url, playPath); });
    for (const QByteArray& text : texts)
        rules.OnPacket(std::string_view(text.constData(), size_t(text.size())));
    return found;
}

// "Core.dll" loaded the way the program loads it.
struct CoreDll {
    explicit CoreDll(const QString& path)
    {
        handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            start = reinterpret_cast<StartHookFunction>(dlsym(handle, "StartHook"));
            end = reinterpret_cast<EndHookFunction>(dlsym(handle, "EndHook"));
        }
    }
    ~CoreDll()
    {
        if (end)
            end();
        if (handle)
            dlclose(handle);
    }
    void* handle = nullptr;
    StartHookFunction start = nullptr;
    EndHookFunction end = nullptr;
};

QByteArray socketOf(const QByteArray& text) { return text.mid(20, 24); }

TEST(CaptureHelper, ReplaysACaptureFileToTheMessageWindow)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("replay.pcap");
    const std::string request = "GET /quillfen/a.flv HTTP/1.1\r\nHost: quillfen.example\r\n\r\n";
    {
        SyntheticCapture capture(file.toStdString());
        SyntheticCapture::Flow f{SyntheticCapture::address("10.1.1.1"), SyntheticCapture::address("10.2.2.2"), 50000, 8080};
        capture.handshake(f);
        capture.send(f, true, request);
        capture.send(f, false, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    }
    TestMessageWindow window(dir.filePath(WindowName));
    ASSERT_TRUE(window.isListening());
    QProcess helper;
    helper.start(HookTestSupport::helperPath(), {"-r", file, "--to", dir.filePath(WindowName)});
    ASSERT_TRUE(waitFor([&] { return helper.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] { return window.texts.size() == 2; })) << "both texts arrive";
    EXPECT_EQ(window.texts[0], " 808010.2.2.2       socketHandle::0000000001" + QByteArray::fromStdString(request));
    EXPECT_TRUE(window.texts[1].contains("HTTP/1.1 200 OK"));
}

TEST(SniffTool, HandsOffWhatACaptureFileCarries)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("mixed.pcap");
    {
        using namespace RtmpBytes;
        SyntheticCapture capture(file.toStdString(), SyntheticCapture::Link::LinuxCooked);
        SyntheticCapture::Flow web{SyntheticCapture::address("10.1.1.1"), SyntheticCapture::address("10.2.2.2"), 50000, 80};
        capture.handshake(web);
        capture.send(web, true, "GET /v/quillfen-clip.flv HTTP/1.1\r\nHost: media.quillfen.example\r\n\r\n");
        SyntheticCapture::Flow rtmp{SyntheticCapture::address("10.1.1.1"), SyntheticCapture::address("10.3.3.3"), 50001, 1935};
        capture.handshake(rtmp);
        capture.send(rtmp, true, clientHandshake() + chunked(3, 20, connectCommand("ondemand", "rtmp://10.3.3.3/ondemand")));
        capture.send(rtmp, true, chunked(8, 20, playCommand("mp4:quillfen/a.mp4")));
        capture.send(web, true, "GET /v/second.flv HTTP/1.1\r\nHost: quillfen.example\r\n\r\n");
    }
    QProcess sniff;
    sniff.start(QStringLiteral(TW_PROGRAM_DIR "tidewatch-sniff"), {"-r", file});
    ASSERT_TRUE(sniff.waitForFinished(10000));
    EXPECT_EQ(sniff.exitCode(), 0) << sniff.readAllStandardError().toStdString();
    EXPECT_EQ(sniff.readAllStandardOutput(),
              "{\"url\": \"http://media.quillfen.example/v/quillfen-clip.flv\", \"playPath\": \"\"}\n"
              "{\"url\": \"rtmp://10.3.3.3/ondemand/mp4:quillfen/a.mp4\", \"playPath\": \"mp4:quillfen/a.mp4\"}\n"
              "{\"url\": \"http://quillfen.example/v/second.flv\", \"playPath\": \"\"}\n");

    QFile::resize(file, QFileInfo(file).size() - 5);
    sniff.start(QStringLiteral(TW_PROGRAM_DIR "tidewatch-sniff"), {"-r", file});
    ASSERT_TRUE(sniff.waitForFinished(10000));
    EXPECT_EQ(sniff.exitCode(), 1) << "a file cut short is reported";
    EXPECT_EQ(sniff.readAllStandardOutput().count('\n'), 2) << "after the hand-offs before the cut";
}

TEST(CaptureHelper, FailsWithoutCaptureRightsOrWithoutAWindow)
{
    QTemporaryDir dir;
    // A copy has no file capabilities; for root the bounding set takes them away too.
    const QString bare = dir.filePath("tidewatch-capture");
    ASSERT_TRUE(QFile::copy(HookTestSupport::helperPath(), bare));
    const QStringList live = {"-i", "lo", "--to", dir.filePath(WindowName)};
    QProcess helper;
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "setpriv is needed to run without rights as root";
        helper.start("setpriv", QStringList{"--bounding-set=-net_raw,-net_admin", "--inh-caps=-net_raw,-net_admin", "--", bare} + live);
    } else {
        helper.start(bare, live);
    }
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 1);
    const QByteArray said = helper.readAllStandardError();
    EXPECT_TRUE(said.contains("no capture rights")) << said.toStdString();
    EXPECT_TRUE(said.contains("sudo adduser $USER tidewatch")) << "says how to get them";

    QProcess notCapture;
    notCapture.start(HookTestSupport::helperPath(), {"-r", "/dev/null", "--to", dir.filePath(WindowName)});
    ASSERT_TRUE(notCapture.waitForFinished(10000));
    EXPECT_EQ(notCapture.exitCode(), 1) << "an empty file is no capture file";

    const QString file = dir.filePath("one.pcap");
    {
        SyntheticCapture capture(file.toStdString());
        SyntheticCapture::Flow f{SyntheticCapture::address("10.1.1.1"), SyntheticCapture::address("10.2.2.2"), 50000, 80};
        capture.send(f, true, "GET / HTTP/1.1\r\n\r\n");
    }
    QProcess noWindow;
    noWindow.start(HookTestSupport::helperPath(), {"-r", file, "--to", dir.filePath("nobody")});
    ASSERT_TRUE(noWindow.waitForFinished(20000));
    EXPECT_EQ(noWindow.exitCode(), 1);
    EXPECT_TRUE(noWindow.readAllStandardError().contains("no message window"));
}

TEST(CaptureHelper, SendsOnlyToAMessageWindowOfItsOwnUser)
{
    if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "a window of another user needs root and setpriv";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString file = dir.filePath("one.pcap");
    {
        SyntheticCapture capture(file.toStdString());
        SyntheticCapture::Flow f{SyntheticCapture::address("10.1.1.1"), SyntheticCapture::address("10.2.2.2"), 50000, 80};
        capture.send(f, true, "GET /quillfen/a.flv HTTP/1.1\r\nCookie: secret\r\n\r\n");
    }
    // Another user's window: takes one connection and tells how many bytes came.
    const QString socket = dir.filePath(WindowName);
    QProcess other;
    other.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c",
                            "import socket,sys\n"
                            "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1); s.settimeout(20)\n"
                            "print('listening', flush=True)\n"
                            "c,_=s.accept(); c.settimeout(5); n=0\n"
                            "while True:\n"
                            "    b=c.recv(65536)\n"
                            "    if not b: break\n"
                            "    n+=len(b)\n"
                            "print(n, flush=True)\n",
                            socket});
    ASSERT_TRUE(waitFor([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(other.readLine(), "listening\n") << other.readAllStandardError().toStdString();

    QProcess helper;
    helper.start(HookTestSupport::helperPath(), {"-r", file, "--to", socket});
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_TRUE(helper.readAllStandardError().contains("belongs to another user"));
    ASSERT_TRUE(other.waitForFinished(20000));
    EXPECT_EQ(other.readAllStandardOutput().trimmed(), "0") << "not one byte reached the other user";
}

TEST(CaptureHelper, OnlyItsOwnerAndTheCaptureGroupMayRunABuildWithRights)
{
    if (!HookTestSupport::helperHasCapabilities())
        GTEST_SKIP() << "this build did not grant capture rights";
    const QFileInfo helper(HookTestSupport::helperPath());
    const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(helper.permissions() & others) << "others may not run it";
    if (helper.permissions() & QFileDevice::ExeGroup) {
        EXPECT_EQ(helper.group(), "tidewatch") << "only the capture group may run it";
    }
}

TEST(CoreDll, StartHookFailsWhenTheHelperIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(TW_PROGRAM_DIR "Core.dll", dir.filePath("Core.dll")));
    CoreDll lonely(dir.filePath("Core.dll"));
    ASSERT_TRUE(lonely.start && lonely.end) << dlerror();
    EXPECT_NE(lonely.start(getpid()), 0);
    EXPECT_EQ(lonely.end(), 0) << "harmless when nothing runs";
}

TEST(CoreDll, StartHookFailsWhenCaptureCannotBegin)
{
    qputenv("TIDEWATCH_CAPTURE_INTERFACE", "tw-no-such0");
    CoreDll core(QStringLiteral(TW_PROGRAM_DIR "Core.dll"));
    ASSERT_TRUE(core.start && core.end) << dlerror();
    EXPECT_NE(core.start(getpid()), 0);
    EXPECT_TRUE(HookTestSupport::runningHelpers().isEmpty()) << "the failed helper is not left behind";
    qunsetenv("TIDEWATCH_CAPTURE_INTERFACE");
}

// Live capture on the loopback interface into a message window in a private runtime folder.
class LiveCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HookTestSupport::captureRightsExpected())
            GTEST_SKIP() << "no capture rights here (not root and the helper has no capabilities)";
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("TIDEWATCH_CAPTURE_INTERFACE", "lo");
        window = std::make_unique<TestMessageWindow>(runtime.filePath(WindowName));
        ASSERT_TRUE(window->isListening());
        ASSERT_TRUE(core.start && core.end) << dlerror();
        ASSERT_EQ(core.start(getpid()), 0) << "capture does not start";
    }
    void TearDown() override
    {
        if (core.end)
            core.end();
        qunsetenv("TIDEWATCH_CAPTURE_INTERFACE");
    }

    QTemporaryDir runtime;
    std::unique_ptr<TestMessageWindow> window;
    CoreDll core{QStringLiteral(TW_PROGRAM_DIR "Core.dll")};
};

TEST_F(LiveCapture, CurlFetchReachesTheWindowAsRequestAndReplyTexts)
{
    EXPECT_EQ(core.start(getpid()), 0) << "a second StartHook is harmless";
    EXPECT_EQ(HookTestSupport::runningHelpers().size(), 1);

    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray body = LocalHttpServer::patternBody(1024 * 1024);
    // Texts come only from connections the helper still finds open when it looks (a
    // curl of the test's own user): the body is trickled so that a busy machine does not
    // end the transfer first.
    server.serve("/media/quillfen/clip.flv", CannedReply::slow(body, 256 * 1024, 300));
    QTemporaryDir out;
    QProcess curl;
    curl.start("curl", {"-s", "-o", out.filePath("clip.flv"), server.url("/media/quillfen/clip.flv").toString()});
    ASSERT_TRUE(waitFor([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(curl.exitCode(), 0);

    // Other tests may talk HTTP on loopback meanwhile: count only this server's texts.
    const QByteArray server20 = QByteArray::number(server.port()).rightJustified(5, ' ') + QByteArray("127.0.0.1").leftJustified(15, ' ');
    const auto ours = [&](const char* needle) {
        QList<QByteArray> texts = window->textsWith(needle);
        texts.removeIf([&](const QByteArray& text) { return !text.startsWith(server20); });
        return texts;
    };
    ASSERT_TRUE(waitFor([&] { return ours("HTTP/1.1 200 OK").size() == 1; })) << "the reply text arrives";
    const QList<QByteArray> requests = ours("GET /media/quillfen/clip.flv HTTP/1.1\r\n");
    ASSERT_EQ(requests.size(), 1);
    const QByteArray reply = ours("HTTP/1.1 200 OK").first();
    EXPECT_EQ(socketOf(reply), socketOf(requests[0]));
    EXPECT_TRUE(requests[0].endsWith("\r\n\r\n"));
    EXPECT_TRUE(reply.endsWith("Connection: close\r\n\r\n")) << "the reply's header block without its body";
    const HandOffs expected = {{server.url("/media/quillfen/clip.flv").toString().toStdString(), ""}};
    EXPECT_EQ(handOffsOf(ours("")), expected);

    // The program restarts: the helper finds the new window with its next text.
    window.reset();
    window = std::make_unique<TestMessageWindow>(runtime.filePath(WindowName));
    ASSERT_TRUE(window->isListening());
    server.serve("/media/quillfen/clip.flv?again", CannedReply::slow(body, 256 * 1024, 300));
    curl.start("curl", {"-s", "-o", out.filePath("again.flv"), server.url("/media/quillfen/clip.flv?again").toString()});
    ASSERT_TRUE(waitFor([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(waitFor([&] { return window->textsWith("GET /media/quillfen/clip.flv?again").size() == 1; }));

    core.end();
    EXPECT_TRUE(HookTestSupport::runningHelpers().isEmpty()) << "EndHook waits for the helper";
}

// Another user's plain HTTP is not ours to read: the helper runs for root here and nobody's
// fetch from the same server gives no text at all, neither request nor reply.
TEST_F(LiveCapture, ConnectionsOfAnotherUsersProcessesGiveNoTexts)
{
    if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "running curl as another user needs root and setpriv";
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Trickled bodies keep each socket there until the helper, however busy the machine,
    // has asked who holds it.
    const CannedReply slow = CannedReply::slow(LocalHttpServer::patternBody(4096), 1024, 400);
    server.serve("/media/quillfen/theirs.flv", slow);
    server.serve("/media/quillfen/mine.flv", slow);
    const auto fetch = [&](QStringList command, const char* path) {
        command << "curl" << "-s" << "-o" << "/dev/null" << server.url(QString::fromLatin1(path)).toString();
        QProcess curl;
        curl.start(command.takeFirst(), command);
        EXPECT_TRUE(waitFor([&] { return curl.state() == QProcess::NotRunning; }, 20000));
        return curl.exitCode();
    };
    ASSERT_EQ(fetch({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"}, "/media/quillfen/theirs.flv"), 0);
    ASSERT_EQ(fetch({}, "/media/quillfen/mine.flv"), 0);

    // Texts come in capture order: once the reply to the second fetch is in, anything of
    // the first would be in too.
    const QByteArray server20 = QByteArray::number(server.port()).rightJustified(5, ' ') + QByteArray("127.0.0.1").leftJustified(15, ' ');
    const auto fromServer = [&] {
        QList<QByteArray> texts = window->texts;
        texts.removeIf([&](const QByteArray& text) { return !text.startsWith(server20); });
        return texts;
    };
    ASSERT_TRUE(waitFor([&] { return fromServer().size() >= 2; }))
        << "my request and its reply arrive; came: " << fromServer().join("\n--\n").toStdString();
    const QList<QByteArray> texts = fromServer();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains("GET /media/quillfen/mine.flv HTTP/1.1\r\n")) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains("HTTP/1.1 200 OK")) << texts[1].toStdString();
    EXPECT_EQ(socketOf(texts[1]), socketOf(texts[0]));
}

TEST_F(LiveCapture, RtmpConnectAndPlayOfRtmpdumpReachTheWindow)
{
    QTemporaryDir media;
    QString problem;
    ASSERT_TRUE(makeTestFlv(media.filePath("clip.flv"), 2, "160x120", &problem)) << problem.toStdString();
    NginxRtmpServer rtmp;
    if (!rtmp.start(media.path()))
        FAIL() << rtmp.problem().toStdString();
    QTemporaryDir out;
    QProcess player;
    // A short buffer paces the server's sending, so the connection is still open when the
    // helper asks who holds it.
    player.start("rtmpdump", {"-q", "-b", "100", "-r", NginxRtmpServer::applicationUrl(), "-y", "clip.flv", "-o", out.filePath("got.flv")});
    ASSERT_TRUE(waitFor([&] { return player.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();

    ASSERT_TRUE(waitFor([&] { return window->textsWith(".play").size() == 1; })) << "the play text arrives";
    const QList<QByteArray> connects = window->textsWith("connect.?");
    ASSERT_EQ(connects.size(), 1);
    const QByteArray connect = connects[0];
    const QByteArray play = window->textsWith(".play").first();
    EXPECT_TRUE(connect.startsWith(" 1935127.0.0.1      socketHandle::"));
    const qsizetype p = connect.indexOf("connect.?");
    const qsizetype f = connect.indexOf("flashVer");
    EXPECT_EQ(connect.mid(p + 25, f - p - 27), "vod") << "the application as the detection rules read it";
    EXPECT_EQ(play.mid(play.indexOf(".play") + 18), "clip.flv") << "the play path runs to the end of the text";
    EXPECT_EQ(socketOf(play), socketOf(connect));

    // Other tests may talk HTTP on loopback meanwhile: only the RTMP server's texts count.
    QList<QByteArray> rtmpTexts = window->texts;
    rtmpTexts.removeIf([](const QByteArray& text) { return !text.startsWith(" 1935127.0.0.1"); });
    const HandOffs handOffs = handOffsOf(rtmpTexts);
    const HandOffs expected = {{"rtmp://127.0.0.1/vod/clip.flv", "clip.flv"}};
    ASSERT_EQ(handOffs, expected);

    // The hand-off downloads the stream through the RTMP tool of the program folder.
    ProgramFolder::setPath(TW_PROGRAM_DIR);
    DownloaderIII downloader;
    bool complete = false;
    QString failure;
    QObject::connect(&downloader, &DownloaderIII::DownloadComplete, &downloader, [&] { complete = true; });
    QObject::connect(&downloader, &DownloaderIII::DownloadError, &downloader, [&](const QString& e) { failure = e; });
    const QString target = out.filePath("handed-off.flv");
    downloader.BeginDownload(QString::fromStdString(handOffs[0].first), target, QString::fromStdString(handOffs[0].second));
    ProgramFolder::setPath(QString());
    ASSERT_TRUE(waitFor([&] { return complete || !failure.isEmpty(); }, 30000)) << "the transfer ends";
    ASSERT_TRUE(complete) << failure.toStdString();
    QFile source(media.filePath("clip.flv"));
    QFile got(target);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(source.readAll() == got.readAll()) << "the download is the source byte for byte";
}

} // namespace
