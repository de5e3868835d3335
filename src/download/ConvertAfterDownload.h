#pragma once

#include "jobs/JobProgress.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class AVCCTL;

// The conversion that follows a download when its row asks for another format, shared by
// the download kinds: it waits for the downloaded file to appear, converts it into the
// row's folder, reports the converted file's name and size and deletes the original when
// the option asks for it.
class ConvertAfterDownload : public QObject {
    Q_OBJECT
public:
    // "Delete the original downloaded files after conversion is finish", asked at the end.
    using DeleteOriginal = std::function<bool()>;

    // How long a finished download may take to appear on disk before the job fails.
    static constexpr int kFileWaitMs = 10000;

    explicit ConvertAfterDownload(DeleteOriginal deleteOriginal, QObject* parent = nullptr);
    ~ConvertAfterDownload() override;

    // The row's format box asks for another format than the downloaded file's.
    static bool isNeeded(const QString& convertType, const QString& downloadedFile);

    // Converts `downloadedPath` into `folder` (ends in the separator).
    void start(const QString& downloadedPath, const QString& convertType, const QString& folder);
    // Ends the wait or the conversion; reports nothing more.
    void stop();
    bool isConverting() const { return converting_; }

signals:
    void progress(const JobProgress& progress);
    void completed();
    void failed(const QString& reason);

private:
    void waitForFile();
    void convert();
    void converterProgress(int GrossTime, int CurrentTime);
    void converterStatus(const QString& StatusText);

    DeleteOriginal deleteOriginal_;
    AVCCTL* converter_;
    QTimer startDelay_;
    QTimer fileWait_;
    QDeadlineTimer fileDeadline_;
    QString downloadedPath_;
    QString convertType_;
    QString folder_;
    bool active_ = false;
    bool converting_ = false;
};
