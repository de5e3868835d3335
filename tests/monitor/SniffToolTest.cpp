#include "AmfBytes.h"

#include "monitor/MessageFrame.h"
#include "monitor/PacketText.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SniffRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

SniffRun sniff(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(TW_PROGRAM_DIR "tidewatch-sniff"), arguments);
    EXPECT_TRUE(process.waitForStarted(5000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QByteArray packet(const std::string& text)
{
    return QByteArray::fromStdString(MessageFrame::Encode(MessageFrame::PacketText, text));
}

QByteArray note(const std::string& text)
{
    return QByteArray::fromStdString(MessageFrame::Encode(MessageFrame::ContentTypeNote, text));
}

std::string request(const std::string& host, const std::string& path)
{
    return PacketText::Make(80, "93.184.216.34", 3, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
}

class SniffTool : public ::testing::Test {
protected:
    QString file(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("frames%1.bin").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    int files = 0;
};

} // namespace

TEST_F(SniffTool, PrintsEveryHandOffAsAJsonLine)
{
    const QByteArray frames = packet(request("www.quillfen.com", "/v/a.flv"))
        + packet(request("media.example.org", "/b.flv"))
        + packet(PacketText::Make(1935, "203.0.113.9", 4, AmfBytes::connect("vod")))
        + packet(PacketText::Make(1935, "203.0.113.9", 4, AmfBytes::play("mp4:clips/a.mp4")))
        + note("http://a.example/\"q\"\xff\r\naudio/mpeg") + note("http://a.example/p\r\ntext/html")
        + packet("");
    const SniffRun run = sniff({"--packets", file(frames), "--sites", "quillfen"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              "{\"url\": \"http://www.quillfen.com/v/a.flv\", \"playPath\": \"\"}\n"
              "{\"url\": \"rtmp://203.0.113.9/vod/mp4:clips/a.mp4\", \"playPath\": \"mp4:clips/a.mp4\"}\n"
              "{\"url\": \"http://a.example/\\\"q\\\"\\u00ff\", \"playPath\": \"\"}\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(SniffTool, PrintsOnlyWhatPassesTheAddressFilterAsTheProgramDoes)
{
    struct Case {
        const char* what;
        QByteArray frame;
        bool printed;
    };
    const Case cases[] = {
        {"a clip", packet(request("www.quillfen.com", "/v/a.flv")), true},
        {"a picture behind a clip's name", packet(request("www.quillfen.com", "/v/a.flv?thumb.png")), false},
        {"a script noted as audio", note("http://www.quillfen.com/lib/a.js\r\naudio/mpeg"), false},
        {"a style sheet noted as video", note("http://a.example/site.CSS\r\nvideo/x-flv"), false},
        {"a page noted as audio", note("http://a.example/index.html\r\naudio/mpeg"), false},
        {"a clip noted as audio", note("http://a.example/a.mp3?x=1\r\naudio/mpeg"), true},
    };
    for (const Case& c : cases) {
        const SniffRun run = sniff({"--packets", "-", "--sites", "quillfen"}, c.frame);
        EXPECT_EQ(run.exitCode, 0) << c.what << run.err.toStdString();
        EXPECT_EQ(!run.out.isEmpty(), c.printed) << c.what << ": " << run.out.toStdString();
    }
}

TEST_F(SniffTool, SitesAndFileTypesFromTheCommandLine)
{
    const QByteArray frames = packet(request("media.example.org", "/a.xyz")) + packet(request("media.example.org", "/b.flv"));
    const SniffRun run = sniff({"--sites", "*", "--file-types", ".xyz;", "--packets", "-"}, frames);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "{\"url\": \"http://media.example.org/a.xyz\", \"playPath\": \"\"}\n");
}

TEST_F(SniffTool, FailuresSayWhatWentWrong)
{
    const QByteArray found = packet(request("www.quillfen.com", "/a.mp4"));
    const QByteArray foundLine = "{\"url\": \"http://www.quillfen.com/a.mp4\", \"playPath\": \"\"}\n";
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        QByteArray out;
        const char* message;
        int exitCode;
    };
    const Case cases[] = {
        {"missing file", {"--packets", dir.filePath("none.bin")}, {}, {}, "cannot open", 1},
        {"folder instead of a file", {"--packets", dir.path()}, {}, {}, "cannot read", 1},
        {"unknown kind after a hand-off", {}, found + QByteArray("\0\0\0\1Qx", 6), foundLine, "malformed frame at byte", 1},
        {"oversize frame", {}, found + QByteArray("\x02\0\0\0P", 5), foundLine, "longer than 16 MiB", 1},
        {"cut short", {}, found + packet("abc").left(6), foundLine, "cut short", 1},
        {"unknown argument", {"--frames", "x"}, {}, {}, "unknown argument --frames", 2},
        {"option without its value", {"--sites"}, {}, {}, "--sites needs a value", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SniffRun run = sniff(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}
