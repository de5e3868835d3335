// tw_stream_bench <program folder> <playlist url> <output file> [segments at once]
// Saves one HLS stream as the program does: a "Stream" row submitted to the job queue,
// whose stream job reads the playlist and fetches the segments (segments at once as given,
// else the default), then joins them. Prints the seconds from submit to "Finished! ".
#include "download/DownloadDefaults.h"
#include "download/stream/StreamDownload.h"
#include "download/stream/StreamJob.h"
#include "jobs/JobListModel.h"
#include "jobs/JobQueue.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int parallel = argc == 5 ? QByteArray(argv[4]).toInt() : int(StreamDownload::DefaultParallel);
    if ((argc != 4 && argc != 5) || parallel < 1 || parallel > 16) {
        std::fprintf(stderr, "usage: tw_stream_bench <program folder> <playlist url> <output file> [segments at once, 1-16]\n");
        return 2;
    }
    ProgramFolder::setPath(QString::fromLocal8Bit(argv[1]));
    const QFileInfo target(QString::fromLocal8Bit(argv[3]));

    JobQueue queue;
    queue.setRunnerFactory(StreamJob::kKind, StreamJob::factory([] { return false; }, [parallel] { return parallel; }));
    StreamJobSetup setup;
    setup.url = QString::fromLocal8Bit(argv[2]);
    setup.folder = target.absolutePath() + u'/';
    setup.fileName = target.fileName();
    // Kept as it is, as the dialog's first format entry does.
    setup.convertType = OriginalFormatText(target.suffix());

    QElapsedTimer clock;
    clock.start();
    const QString key = queue.submit(setup.row());
    int status = 1;
    QObject::connect(&queue, &JobQueue::commandStateChanged, &app, [&] {
        const JobStatus state = queue.jobs().status(key);
        if (!state.isEnded() || queue.runner(key))
            return;
        status = state.kind() == JobStatus::Kind::Finished ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "the job ended %s: %s\n", qPrintable(state.text()),
                         qPrintable(state.reason()));
        app.exit(status);
    });
    app.exec();
    if (status == 0)
        std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e9);
    return status;
}
