#include "ManifestTemplates.h"
#include "NativeMessageReader.h"

#include "monitor/MessageChannel.h"
#include "monitor/frmMessage.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString ChromiumCaller = QStringLiteral("chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb/");
const QString GeckoId = QStringLiteral("tidewatch@tidewatch.invalid");

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray framed(const QByteArray& json)
{
    return bytes(NativeMessageReader::Encode(std::string_view(json.constData(), std::size_t(json.size()))));
}

QByteArray record(const QString& url)
{
    return QJsonDocument(QJsonObject{{"v", 1},
                                     {"url", url},
                                     {"status", 206},
                                     {"pageUrl", "https://www.quillfen.com/watch?v=1"},
                                     {"pageTitle", QString::fromUtf8("Évening tide")},
                                     {"request", QJsonObject{{"cookie", "session=abc"}, {"referer", "https://www.quillfen.com/"}}},
                                     {"response", QJsonObject{{"contentType", "video/mp4"},
                                                              {"contentRange", "bytes 0-1/4096"}}}})
        .toJson(QJsonDocument::Compact);
}

// The real host, started the way a browser starts it, in a runtime folder of the test.
class HostProcess {
public:
    HostProcess(const QString& runtimeFolder, const QStringList& arguments,
                const QString& program = TW_PROGRAM_DIR "tidewatch-browser-host")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeFolder);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
    }
    ~HostProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(3000);
        }
    }

    void write(const QByteArray& data)
    {
        process.write(data);
        process.waitForBytesWritten(3000);
    }

    // The next `count` replies, as JSON texts.
    QList<QByteArray> replies(int count)
    {
        QList<QByteArray> found;
        QDeadlineTimer deadline(5000);
        while (found.size() < count && !deadline.hasExpired()) {
            reader.Append(process.readAllStandardOutput().toStdString());
            while (auto message = reader.Next())
                found << bytes(message->json);
            if (found.size() < count)
                process.waitForReadyRead(100);
        }
        return found;
    }
    QByteArray reply() { return replies(1).value(0); }

    QProcess process;
    NativeMessageReader reader;
};

const QByteArray Ok = R"({"ok":true})";
const QByteArray NotRunning = R"({"error":"not-running"})";

class BrowserHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", old); }

    // The program's message window in the test's runtime folder.
    std::unique_ptr<frmMessage> window()
    {
        auto w = std::make_unique<frmMessage>();
        EXPECT_TRUE(w->isListening());
        return w;
    }

    QTemporaryDir runtime;
    QByteArray old;
};

TEST_F(BrowserHost, RelaysRecordsByteForByteWhateverTheReadsAndAnswersEach)
{
    const auto w = window();
    QSignalSpy records(w.get(), &frmMessage::BrowserRecord);
    HostProcess host(runtime.path(), {ChromiumCaller});

    // One message split across reads: its length, then its body in two pieces.
    const QByteArray first = record("https://cdn.quillfen.com/v/%C3%A4%201.mp4?sig=%2B1");
    const QByteArray message = framed(first);
    host.write(message.left(2));
    QTest::qWait(50);
    host.write(message.mid(2, 7));
    QTest::qWait(50);
    EXPECT_EQ(records.count(), 0);
    host.write(message.mid(9));
    EXPECT_EQ(host.reply(), Ok);

    // Two messages in one write.
    const QByteArray second = record("https://cdn.quillfen.com/v/2.mp4");
    const QByteArray third = record("http://cdn.quillfen.com/v/3.mp4");
    host.write(framed(second) + framed(third));
    EXPECT_EQ(host.replies(2), (QList<QByteArray>{Ok, Ok}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return records.count() == 3; }, 5000));
    EXPECT_EQ(records.at(0).at(0).toByteArray(), first);
    EXPECT_EQ(records.at(1).at(0).toByteArray(), second);
    EXPECT_EQ(records.at(2).at(0).toByteArray(), third);
}

TEST_F(BrowserHost, RefusesBadMessagesAndGoesOn)
{
    const auto w = window();
    QSignalSpy records(w.get(), &frmMessage::BrowserRecord);
    HostProcess host(runtime.path(), {"/home/u/.mozilla/native-messaging-hosts/tidewatch_relay.json", GeckoId});

    struct Case {
        const char* name;
        QByteArray message;
        QByteArray reply;
    };
    const QByteArray huge = "{\"v\":1,\"url\":\"https://a.quillfen.com/" + QByteArray(1024 * 1024, 'x') + "\"}";
    const Case cases[] = {
        {"over 1 MiB", framed(huge), R"({"error":"too-large"})"},
        {"bad JSON", framed("{\"v\":1,\"url\":"), R"({"detail":"bad JSON","error":"bad-record"})"},
        {"an array", framed("[1,2]"), R"({"detail":"not a JSON object","error":"bad-record"})"},
        {"another version", framed(R"({"v":2,"url":"https://a/b.mp4"})"),
         R"({"detail":"unknown record version","error":"bad-record"})"},
        {"not http", framed(R"({"v":1,"url":"file:///etc/passwd"})"),
         R"({"detail":"url is not an http or https address","error":"bad-record"})"},
        {"a header with a line break", framed(R"({"v":1,"url":"https://a/b.mp4","request":{"cookie":"a\r\nRange: x"}})"),
         R"({"detail":"cookie holds a line break","error":"bad-record"})"},
        {"a size that is no number", framed(R"({"v":1,"url":"https://a/b.mp4","response":{"contentLength":"many"}})"),
         R"({"detail":"contentLength is not a whole number","error":"bad-record"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.write(c.message);
        EXPECT_EQ(host.reply(), c.reply);
    }
    // The host is still in step after all of them.
    const QByteArray good = record("https://cdn.quillfen.com/v/after.mp4");
    host.write(framed(good));
    EXPECT_EQ(host.reply(), Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.count() == 1; }, 5000));
    EXPECT_EQ(records.at(0).at(0).toByteArray(), good);
    EXPECT_EQ(host.process.state(), QProcess::Running);
}

TEST_F(BrowserHost, AnUnknownCallerIsAnsweredButNeverRelayed)
{
    const auto w = window();
    QSignalSpy records(w.get(), &frmMessage::BrowserRecord);
    const QStringList callers[] = {
        {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"},
        {"/manifest.json", "someone@else.example"},
        {},
    };
    for (const QStringList& arguments : callers) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        HostProcess host(runtime.path(), arguments);
        host.write(framed(record("https://cdn.quillfen.com/v/1.mp4")) + framed(R"({"v":1,"ping":true})"));
        EXPECT_EQ(host.replies(2), (QList<QByteArray>{R"({"error":"unknown-caller"})", R"({"error":"unknown-caller"})"}));
    }
    QTest::qWait(100);
    EXPECT_EQ(records.count(), 0);
}

TEST_F(BrowserHost, SaysWhenTheProgramIsAbsentAndReachesItOnceStarted)
{
    HostProcess host(runtime.path(), {ChromiumCaller});
    const QByteArray ping = R"({"v":1,"ping":true})";
    host.write(framed(ping) + framed(record("https://cdn.quillfen.com/v/1.mp4")));
    EXPECT_EQ(host.replies(2), (QList<QByteArray>{NotRunning, NotRunning}));

    auto w = window();
    QSignalSpy records(w.get(), &frmMessage::BrowserRecord);
    host.write(framed(ping));
    EXPECT_EQ(host.reply(), Ok);
    const QByteArray second = record("https://cdn.quillfen.com/v/2.mp4");
    host.write(framed(second));
    EXPECT_EQ(host.reply(), Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.count() == 1; }, 5000));
    EXPECT_EQ(records.at(0).at(0).toByteArray(), second);

    // The program ends and starts again: the host finds the new one.
    w.reset();
    host.write(framed(record("https://cdn.quillfen.com/v/3.mp4")));
    EXPECT_EQ(host.reply(), NotRunning);
    w = window();
    QSignalSpy again(w.get(), &frmMessage::BrowserRecord);
    host.write(framed(record("https://cdn.quillfen.com/v/4.mp4")));
    EXPECT_EQ(host.reply(), Ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.count() == 1; }, 5000));

    // End of input ends the host.
    host.process.closeWriteChannel();
    ASSERT_TRUE(host.process.waitForFinished(5000));
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0);
}

// A program folder of the test's: a copy of the host and, when asked, a stand-in program
// "tidewatch" that notes where and how it runs each time it is started.
class StartFolder {
public:
    explicit StartFolder(bool withProgram)
    {
        EXPECT_TRUE(QFile::copy(TW_PROGRAM_DIR "tidewatch-browser-host", host()));
        if (!withProgram)
            return;
        QFile program(dir.filePath("tidewatch"));
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n"
                      "echo \"$PWD $(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1)\""
                      " >> started.txt\n");
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }
    QString host() const { return dir.filePath("tidewatch-browser-host"); }
    // One line per start: folder, session, standard input and output.
    QStringList starts() const
    {
        QFile f(dir.filePath("started.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

TEST_F(BrowserHost, ARecordTheUserAskedForStartsTheProgramDetachedAndReachesIt)
{
    StartFolder folder(true);
    HostProcess host(runtime.path(), {ChromiumCaller}, folder.host());

    // What the browser fetched by itself: told, not started.
    host.write(framed(record("https://cdn.quillfen.com/v/auto.mp4")));
    EXPECT_EQ(host.reply(), NotRunning);
    EXPECT_TRUE(folder.starts().isEmpty());

    QJsonObject asked = QJsonDocument::fromJson(record("https://cdn.quillfen.com/v/asked.mp4")).object();
    asked.insert("user", true);
    const QByteArray json = QJsonDocument(asked).toJson(QJsonDocument::Compact);
    host.write(framed(json));
    // The stand-in starts; the window it stands for opens here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folder.starts().isEmpty(); }, 5000));
    const auto w = window();
    QSignalSpy records(w.get(), &frmMessage::BrowserRecord);
    EXPECT_EQ(host.reply(), Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.count() == 1; }, 5000));
    EXPECT_EQ(records.at(0).at(0).toByteArray(), json);

    const QStringList start = folder.starts().value(0).split(u' ');
    ASSERT_EQ(start.size(), 4) << folder.starts().join('|').toStdString();
    EXPECT_EQ(start[0], QFileInfo(folder.dir.path()).canonicalFilePath());
    EXPECT_NE(start[1].toLong(), long(getsid(0))) << "not in a session of its own";
    EXPECT_EQ(start[2], "/dev/null");
    EXPECT_EQ(start[3], "/dev/null") << "the program may not write into the browser's channel";
    EXPECT_EQ(folder.starts().size(), 1);
}

TEST_F(BrowserHost, SaysWhenTheProgramCannotBeStarted)
{
    StartFolder folder(false);
    QProcess host;
    host.start(folder.host(), {ChromiumCaller});
    ASSERT_TRUE(host.waitForStarted(5000));
    host.write(framed(R"({"v":1,"url":"https://cdn.quillfen.com/v/1.mp4","user":true})"));
    host.closeWriteChannel();
    ASSERT_TRUE(host.waitForFinished(10000));
    NativeMessageReader reader;
    reader.Append(host.readAllStandardOutput().toStdString());
    const auto reply = reader.Next();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->json, R"({"error":"cannot-start"})");
}

TEST(HostRegistration, WritesTheManifestsForThisHostAndRemovesThem)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.path() + "/config";
    auto run = [&](const QString& option) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", config);
        p.setProcessEnvironment(env);
        p.start(TW_PROGRAM_DIR "tidewatch-browser-host", {option});
        EXPECT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 0);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString file = QStringLiteral("/NativeMessagingHosts/tidewatch_relay.json");
    const QList<std::pair<QString, QString>> chromiums = {
        {"Chromium", config + "/chromium" + file},
        {"Google Chrome", config + "/google-chrome" + file},
        {"Brave", config + "/BraveSoftware/Brave-Browser" + file},
        {"Vivaldi", config + "/vivaldi" + file},
        {"Microsoft Edge", config + "/microsoft-edge" + file},
    };
    const QString firefox = home.path() + "/.mozilla/native-messaging-hosts/tidewatch_relay.json";
    auto lines = [&](const QString& done) {
        QString text;
        for (const auto& [browser, path] : chromiums)
            text += browser + done + path + "\n";
        return text + "Firefox" + done + firefox + "\n";
    };
    EXPECT_EQ(run("--register"), lines(": registered in "));

    const QString hostPath = QFileInfo(TW_PROGRAM_DIR "tidewatch-browser-host").canonicalFilePath();
    auto manifest = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    for (const auto& [browser, path] : chromiums) {
        SCOPED_TRACE(browser.toStdString());
        const QJsonObject m = manifest(path);
        EXPECT_EQ(m.value("name").toString(), "tidewatch_relay");
        EXPECT_EQ(m.value("type").toString(), "stdio");
        EXPECT_EQ(m.value("path").toString(), hostPath);
        EXPECT_EQ(m.value("allowed_origins").toArray(), QJsonArray{ChromiumCaller});
    }
    const QJsonObject m = manifest(firefox);
    EXPECT_EQ(m.value("path").toString(), hostPath);
    EXPECT_EQ(m.value("allowed_extensions").toArray(), QJsonArray{GeckoId});

    EXPECT_EQ(run("--unregister"), lines(": removed "));
    for (const auto& [browser, path] : chromiums)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(firefox));
    EXPECT_TRUE(run("--unregister").contains("Firefox: not registered"));
}

TEST(ManifestTemplates, APathIsWrittenAsAJsonString)
{
    const std::string m = ManifestTemplates::Fill(ManifestTemplates::Firefox, R"(/opt/a "b"\c/host)");
    const QJsonObject o = QJsonDocument::fromJson(bytes(m)).object();
    EXPECT_EQ(o.value("path").toString(), R"(/opt/a "b"\c/host)");
}

TEST(NativeMessageReader, CutsTheStreamWhateverThePieces)
{
    const std::string a = NativeMessageReader::Encode(R"({"v":1})");
    const std::string b = NativeMessageReader::Encode("");
    const std::string oversize = NativeMessageReader::Encode(std::string(NativeMessageReader::MaxMessageBytes + 1, ' '));
    const std::string c = NativeMessageReader::Encode(R"({"c":3})");
    const std::string stream = a + b + oversize + c;
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4096), stream.size()}) {
        SCOPED_TRACE(piece);
        NativeMessageReader reader;
        std::vector<NativeMessageReader::Message> messages;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.Append(std::string_view(stream).substr(at, piece));
            while (auto m = reader.Next())
                messages.push_back(*m);
        }
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[0].json, R"({"v":1})");
        EXPECT_EQ(messages[1].json, "");
        EXPECT_TRUE(messages[2].oversize);
        EXPECT_EQ(messages[3].json, R"({"c":3})");
        EXPECT_FALSE(reader.midMessage());
    }
}

} // namespace
