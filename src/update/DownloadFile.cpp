#include "update/DownloadFile.h"

#include "download/DownloaderIII.h"
#include "download/PartialFile.h"
#include "settings/SettingsFolder.h"

#include <QEventLoop>
#include <QTimer>

QString LastUrlSegment(const QString& url)
{
    return url.mid(url.lastIndexOf(u'/') + 1);
}

QString DownloadFile(const QString& Url, const QString& LocalFilename, QString* error, int timeoutMs)
{
    const QString local = LocalFilename.isEmpty() ? SettingsFolder::path() + LastUrlSegment(Url) : LocalFilename;
    DownloaderIII downloader;
    // One try within the caller's deadline: a failed check is told at once.
    downloader.Timing.retryWaitsMs.clear();
    downloader.ReplacesTarget = true;
    QEventLoop loop;
    bool done = false;
    QString problem;
    QObject::connect(&downloader, &DownloaderIII::DownloadComplete, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&downloader, &DownloaderIII::DownloadError, &loop, [&](const QString& why) {
        problem = why;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        problem = QStringLiteral("No answer from \"%1\" within %2 seconds").arg(Url).arg(timeoutMs / 1000);
        loop.quit();
    });

    downloader.BeginDownload(Url, local);
    // An address or a file that cannot be used fails inside BeginDownload already.
    if (!done && problem.isEmpty()) {
        timeout.start(timeoutMs);
        loop.exec();
    }
    if (done)
        return local;
    if (problem.isEmpty())
        problem = QStringLiteral("Fetching \"%1\" did not finish").arg(Url);
    QObject::disconnect(&downloader, nullptr, &loop, nullptr);
    downloader.CancelAllDownload();
    // Nobody resumes a fetch of this kind: its partial file would only lie around.
    PartialFile::remove(local);
    if (error)
        *error = problem;
    return {};
}
