#include "MediaFixtures.h"

#include <QProcess>

namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

namespace MediaFixtures {

bool makeClip(const QString& path, double seconds, bool video)
{
    const QString length = QString::number(seconds);
    QStringList arguments{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    if (video)
        arguments << "-f" << "lavfi" << "-i" << "testsrc=size=160x120:rate=25:duration=" + length;
    arguments << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=44100:duration=" + length;
    arguments << "-t" << length << path;
    int exitCode = -1;
    run("ffmpeg", arguments, &exitCode);
    return exitCode == 0;
}

QStringList probeStreams(const QString& path)
{
    const QString text = run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height",
                                         "-of", "compact=p=0:nk=1", path});
    QStringList streams;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(u'|');
        if (f.size() >= 2 && f[1] == "video")
            streams << QStringLiteral("video:%1:%2x%3").arg(f[0], f.value(2), f.value(3));
        else if (f.size() >= 2 && f[1] == "audio")
            streams << QStringLiteral("audio:%1").arg(f[0]);
        else if (f.size() >= 2 && f[1] == "subtitle")
            streams << QStringLiteral("subtitle:%1").arg(f[0]);
    }
    return streams;
}

double probeDuration(const QString& path)
{
    const QString text = run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                         "default=nw=1:nk=1", path});
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : -1;
}

} // namespace MediaFixtures
