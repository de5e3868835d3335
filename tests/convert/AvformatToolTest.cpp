// The converter adapter run as a program, in front of a scripted stand-in for ffmpeg.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString adapter = QStringLiteral(TW_PROGRAM_DIR "avformat.dll");

// A folder holding an "ffmpeg" that records its arguments, answers the encoder question
// as told, prints a length and two progress records, and exits with status 3.
class FakeFfmpeg {
public:
    explicit FakeFfmpeg(bool hasAmr)
    {
        const QString script = QStringLiteral(
            "#!/bin/sh\n"
            "if [ \"$2\" = -h ]; then %1; exit 0; fi\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%2/args'\n"
            "printf '  Duration: 00:01:02.50, start: 0.0\\n' >&2\n"
            "printf 'frame=1 time=00:00:01.25 x\\rframe=2 time=N/A x\\r' >&2\n"
            "exit 3\n")
                                   .arg(hasAmr ? QStringLiteral("echo 'Encoder libopencore_amrnb [x]:'")
                                               : QStringLiteral("echo 'Unknown encoder'"),
                                        dir.path());
        QFile file(dir.filePath(QStringLiteral("ffmpeg")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList arguments() const
    {
        QFile file(dir.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

struct AdapterRun {
    int exitCode = -1;
    QByteArray errorText;
};

AdapterRun runAdapter(const QString& path, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), path);
    process.setProcessEnvironment(env);
    process.start(adapter, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitCode(), process.readAllStandardError()};
}

} // namespace

TEST(AvformatTool, RunsFfmpegWithTranslatedArgumentsAndItsExitStatus)
{
    FakeFfmpeg ffmpeg(true);
    const AdapterRun run = runAdapter(ffmpeg.dir.path(),
                               {"-i", "/in/my clip.flv", "-y", "-deinterlace", "-sameq", "-acodec", "libamr_nb", "-f",
                                "aac", "/out/a b.3gp"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ffmpeg.arguments(), (QStringList{"-nostdin", "-i", "/in/my clip.flv", "-y", "-vf", "yadif", "-acodec",
                                               "libopencore_amrnb", "-f", "adts", "/out/a b.3gp"}));
    EXPECT_TRUE(run.errorText.contains("  Duration: 00:01:02.50, start: 0.0\n")) << run.errorText.constData();
    EXPECT_TRUE(run.errorText.contains("frame=1 time=1.25 x\rframe=2 time=N/A x\r")) << run.errorText.constData();
}

TEST(AvformatTool, FallsBackToAacWithoutTheAmrEncoder)
{
    FakeFfmpeg ffmpeg(false);
    runAdapter(ffmpeg.dir.path(), {"-i", "/in.flv", "-acodec", "libamr_nb", "/out.3gp"});
    EXPECT_EQ(ffmpeg.arguments(), (QStringList{"-nostdin", "-i", "/in.flv", "-acodec", "aac", "/out.3gp"}));
}

TEST(AvformatTool, SaysSoAndFailsWithoutFfmpeg)
{
    QTemporaryDir empty;
    const AdapterRun run = runAdapter(empty.path(), {"-i", "/in.flv", "/out.wmv"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errorText.contains("cannot start ffmpeg")) << run.errorText.constData();
}
