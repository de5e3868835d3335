// The same conversion of a generated 60-second clip, once through the program's converter
// control (AVCCTL -> AVC -> console runner -> "avformat.dll" -> ffmpeg) and once by plain
// ffmpeg, alternating, in the same run. Prints both wall times (medians) and their ratio.
#include "convert/AVCCTL.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr auto formatName = "WMV - Windows Media Video (*.wmv)";

bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start("ffmpeg", arguments);
    // Read the output as it comes, as a caller of ffmpeg would.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        process.readAll();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 3;
    ProgramFolder::setPath(QStringLiteral(TW_PROGRAM_DIR));

    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.flv");
    if (!runFfmpeg({"-hide_banner", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60", "-f",
                    "lavfi", "-i", "sine=frequency=440:duration=60", "-c:v", "flv", "-b:v", "512k", "-c:a",
                    "libmp3lame", "-t", "60", clip})) {
        std::fprintf(stderr, "could not generate the clip\n");
        return 1;
    }

    const FormatPreset* preset = FormatPresets::Find(formatName);
    std::vector<double> viaProgram;
    std::vector<double> viaFfmpeg;
    for (int round = 0; round < rounds; ++round) {
        const QString out = dir.path() + QStringLiteral("/round%1/").arg(round);
        QDir().mkpath(out);

        QString status;
        AVCCTL ctl;
        QEventLoop runEnded;
        QObject::connect(&ctl, &AVCCTL::Status, &ctl, [&](const QString& s) {
            status = s;
            runEnded.quit();
        });
        QElapsedTimer clock;
        clock.start();
        ctl.ConvertFLV(formatName, clip, out);
        // The run is asynchronous: wait for its end, unless it ended inside the call.
        if (status.isEmpty())
            runEnded.exec();
        viaProgram.push_back(clock.nsecsElapsed() / 1e9);
        if (status != "Done") {
            std::fprintf(stderr, "conversion through the program ended with %s\n", qPrintable(status));
            return 1;
        }

        // The same options, as the converter hands them to ffmpeg.
        QStringList arguments{"-nostdin", "-i", clip, "-y"};
        arguments << "-b" << preset->value(AVCSetting::VideoBitrate) << "-r"
                  << preset->value(AVCSetting::VideoFrameRate) << "-vcodec" << preset->value(AVCSetting::VideoCodec)
                  << "-acodec" << preset->value(AVCSetting::AudioCodec) << "-ab"
                  << preset->value(AVCSetting::AudioBitrate) << "-ar" << preset->value(AVCSetting::AudioSamples)
                  << "-ac" << preset->value(AVCSetting::AudioChannels) << out + "plain.wmv";
        clock.restart();
        if (!runFfmpeg(arguments)) {
            std::fprintf(stderr, "plain ffmpeg failed\n");
            return 1;
        }
        viaFfmpeg.push_back(clock.nsecsElapsed() / 1e9);
        std::printf("round %d: program %.3f s, ffmpeg %.3f s\n", round + 1, viaProgram.back(), viaFfmpeg.back());
    }
    const double program = median(viaProgram);
    const double plain = median(viaFfmpeg);
    std::printf("60 s clip to WMV, median of %d rounds\n", rounds);
    std::printf("through the program: %.3f s\n", program);
    std::printf("plain ffmpeg:        %.3f s\n", plain);
    std::printf("ratio:               %.3f (goal <= 1.05)\n", program / plain);
    return 0;
}
