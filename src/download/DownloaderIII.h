#pragma once

#include "download/ByteCount.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CRtmpDelegate;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTemporaryFile;

// Moves one remote resource into one local file, or finds out how large it is.
//
// HTTP(S) goes through QNetworkAccessManager (always from the network, redirects followed
// unless they lead from https to http, TLS verified). A transfer with a play path hands
// the stream to CRtmpDelegate. Either way the target file is created empty at the start,
// the data goes to a temporary file beside it, and that file replaces the target only on
// success: after a cancel or a failure the target is empty, and memory stays flat
// whatever the size.
//
// Events are raised synchronously on the thread of the instance. Byte counts are
// ByteCount (value times 10,000); RTMP counts are the tool's kilobytes times 1024.
// Every failure raises DownloadError with a readable description and never a completion.
class DownloaderIII : public QObject {
    Q_OBJECT
public:
    explicit DownloaderIII(QObject* parent = nullptr);
    ~DownloaderIII() override;

    // Starts a transfer and returns once it is under way (HTTP read or RTMP tool started);
    // a transfer that cannot start raises DownloadError inside the call.
    void BeginDownload(const QString& sURL, const QString& sFileName, const QString& sRtmpPlayPath = QString());
    // Size probe: the size arrives through DownloadProgress and FileSize; the read stops
    // at the first report that states a size. With a play path FileSize becomes -1 and one
    // DownloadProgress(-1) is raised at once. The instance stays a probe from then on.
    void GetURLFileSize(const QString& sURL, const QString& RtmpPlayPath = QString());
    // Stops the transfer or probe and raises DownloadCancelled with the bytes so far.
    bool CancelAllDownload(bool Abort = false);

    // Bytes per millisecond since the start, rounded half to even; 0 until a report.
    qint32 Speed = 0;
    bool Aborted = false;
    bool Cancelled = false;
    bool IsRtmp = false;
    // Parked here by the owner between creating and starting; never read by the instance.
    QString RtmpPlayPath;

    QString Url() const { return m_url; }
    // The target file of the transfer, or the probe key ("temp" + time of day) of a probe.
    QString Filename() const { return m_filename; }
    // The total size as last reported; 0 when unknown; -1 for an RTMP probe.
    ByteCount FileSize() const { return m_fileSize; }
    // The milliseconds since the start, for owners; the clock is a 32-bit tick count.
    static quint32 TickCount();
    // The key of a probe started now.
    static QString ProbeKey();

signals:
    void DownloadProgress(ByteCount CurBytes);
    void DownloadComplete(ByteCount MaxBytes);
    void DownloadCancelled(ByteCount CurBytes);
    void DownloadError(const QString& strError);

private:
    bool startRead(bool toFile);
    void readyRead();
    void progress(qint64 received, qint64 total);
    void finished();
    void fail(const QString& text);
    void dropReply();
    void dropFiles();
    bool createEmptyTarget();
    void beginRtmp(const QString& playPath);
    void rtmpProgress(ByteCount kiloBytes);
    void rtmpComplete(ByteCount kiloBytes);
    void updateSpeed(ByteCount received);

    QNetworkAccessManager* m_network;
    CRtmpDelegate* m_rtmp;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_body;
    std::unique_ptr<QTemporaryFile> m_rtmpPart;
    QByteArray m_buffer;
    QString m_url;
    QString m_filename;
    ByteCount m_fileSize;
    ByteCount m_received;
    qint64 m_expected = -1;
    quint32 m_startTick = 0;
    quint32 m_latestTick = 0;
    bool m_probe = false;
    bool m_failed = false;
};
