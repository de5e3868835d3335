#pragma once

#include "download/ByteCount.h"

#include <QObject>
#include <QString>

#include <optional>

class DownloaderIII;

// The installer's download for the update wizard: reports progress as a percentage.
class UpdateTransfer : public QObject {
    Q_OBJECT
public:
    explicit UpdateTransfer(QObject* parent = nullptr);

    void BeginDownload(const QString& url, const QString& fileName);
    // Abandons a running transfer; nothing is left under its name, nor a partial file.
    void Cancel();
    bool isRunning() const { return m_running; }

    // The whole part of current / size * 100; nothing when the size is not known.
    static std::optional<int> Percent(ByteCount current, ByteCount size);

signals:
    void Progress(int percent);
    void Complete();
    void Failed(const QString& why);

private:
    DownloaderIII* m_downloader;
    QString m_fileName;
    bool m_running = false;
};
