// Fetches one address into one file with DownloaderIII and prints what it took:
//   tw_download_bench [--connections N] <address> <file>
//   -> "<bytes> <seconds> <peak resident KiB>"   (exit status 1 and the reason on failure)
// Without --connections it uses as many connections as the program does by default.
#include "download/DownloaderIII.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int connections = AppSettings::defaults().ConnectionsPerDownload;
    if (args.size() == 5 && args[1] == QStringLiteral("--connections")) {
        connections = args[2].toInt();
        args.remove(1, 2);
    }
    if (args.size() != 3 || connections < 1) {
        std::fprintf(stderr, "usage: tw_download_bench [--connections N] <address> <file>\n");
        return 2;
    }
    DownloaderIII downloader;
    downloader.Connections = connections;
    QString problem;
    ByteCount size;
    QObject::connect(&downloader, &DownloaderIII::DownloadComplete, &app, [&](ByteCount bytes) {
        size = bytes;
        app.quit();
    });
    QObject::connect(&downloader, &DownloaderIII::DownloadError, &app, [&](const QString& text) {
        problem = text;
        app.quit();
    });
    QElapsedTimer clock;
    clock.start();
    downloader.BeginDownload(args[1], args[2]);
    app.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %.3f %ld\n", static_cast<long long>(size.whole()), seconds, usage.ru_maxrss);
    return 0;
}
