// tw_stream_bench <program folder> <playlist url> <output file>
// Saves one HLS stream the way a stream job does (StreamReader, then StreamDownload with
// the segments-at-once default) and prints the seconds it took.
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamReader.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: tw_stream_bench <program folder> <playlist url> <output file>\n");
        return 2;
    }
    ProgramFolder::setPath(QString::fromLocal8Bit(argv[1]));
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const QString target = QString::fromLocal8Bit(argv[3]);

    QElapsedTimer clock;
    clock.start();
    StreamReader reader;
    StreamDownload* download = nullptr;
    int status = 1;
    QObject::connect(&reader, &StreamReader::failed, &app, [&](const QString& reason) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(reason));
        app.exit(1);
    });
    QObject::connect(&reader, &StreamReader::ready, &app, [&](const StreamInfo& info) {
        download = new StreamDownload({info, 0, {}, target, StreamDownload::DefaultParallel}, &app);
        QObject::connect(download, &StreamDownload::finished, &app, [&] {
            status = 0;
            app.exit(0);
        });
        QObject::connect(download, &StreamDownload::failed, &app, [&](const QString& reason) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(reason));
            app.exit(1);
        });
        download->start();
    });
    reader.read(url, {});
    app.exec();
    if (status == 0)
        std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e9);
    return status;
}
