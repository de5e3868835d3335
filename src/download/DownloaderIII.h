#pragma once

#include "download/ByteCount.h"
#include "download/NetworkAccess.h"
#include "download/TransferTiming.h"
#include "jobs/JobHeaders.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CRtmpDelegate;
class QTimer;
class QUrl;
class HttpTransfer;
class QNetworkReply;
class QNetworkRequest;
class QTemporaryFile;

// Moves one remote resource into one local file, or finds out how large it is.
//
// HTTP(S) goes through the program's network access (always from the network, redirects followed
// unless they lead from https to http, TLS verified) and HttpTransfer: the body goes to
// "<target>.part", which a later transfer of the same address continues with a range
// request, and which replaces the target only when complete; passing failures are
// retried after the waits of `Timing`, and DownloadError gives the reason ("404 Not
// Found", the network error, "disk full"). Nothing is ever left under the target's name
// by a failure or a cancel; both keep the partial file. A transfer with a play path hands
// the stream to CRtmpDelegate; the target is then created empty at the start (when no
// file is there) and the data goes to a temporary file beside it, which takes the target's
// place only on success. A file the program did not make is never truncated or replaced:
// the finished file then goes beside it under the first free numbered name (SavedPath).
// Memory stays flat whatever the size.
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

    // Waits before the retries of an HTTP transfer, and the time without data after which
    // a transfer or probe counts as broken. A stalled probe ends with the size unknown
    // (FileSize -1), as an RTMP probe does.
    TransferTiming Timing;

    // Connections at once for an HTTP transfer whose server answers ranges (1 to 16); 1
    // fetches the file from its start to its end over one connection.
    int Connections = 1;

    // Bytes per millisecond since the start, rounded half to even; 0 until a report.
    qint32 Speed = 0;
    bool Aborted = false;
    bool Cancelled = false;
    bool IsRtmp = false;
    // Sent on every request of the probe and the transfer (redirects, retries, resumes);
    // only the travelling ones (travellingHeaders) go out. Set before starting.
    JobHeaders RequestHeaders;
    // Parked here by the owner between creating and starting; never read by the instance.
    QString RtmpPlayPath;
    // The target is the program's own file (the update check's version file, an
    // installer): a finished HTTP transfer replaces it. Off, a file there stays untouched.
    bool ReplacesTarget = false;

    QString Url() const { return m_url; }
    // The target file of the transfer, or the probe key ("temp" + time of day) of a probe.
    QString Filename() const { return m_filename; }
    // Where the finished file went: Filename(), or "name(n).ext" beside it when another
    // file had that name. Empty until DownloadComplete.
    QString SavedPath() const { return m_saved; }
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
    // An HTTP transfer failed for a passing reason and asks again after WaitMs; Retry
    // counts from 1.
    void DownloadRetrying(int Retry, int WaitMs, const QString& strReason);
    // A probe is over, whatever its outcome (a size, none, a failure, a cancel); its read
    // is gone, so the instance can take the next probe.
    void ProbeEnded();

private:
    bool checkAddress(const QUrl& url);
    void startProbe(const QNetworkRequest& request);
    void probeRead();
    void probeProgress(qint64 received, qint64 total);
    void probeFinished();
    void probeGivenUp();
    void httpProgress(qint64 bytesInFile, qint64 total);
    void fail(const QString& text);
    void dropReply();
    void dropFiles();
    bool createEmptyTarget();
    void beginRtmp(const QString& playPath);
    void rtmpProgress(ByteCount kiloBytes);
    void rtmpComplete(ByteCount kiloBytes);
    void updateSpeed(ByteCount received);

    CRtmpDelegate* m_rtmp;
    HttpTransfer* m_http;
    QNetworkReply* m_reply = nullptr; // the probe's read
    NetworkAccess::Ticket m_asking = 0; // the probe waiting for its host's turn
    QTimer* m_probeTimer;
    std::unique_ptr<QTemporaryFile> m_rtmpPart;
    QString m_url;
    QString m_filename;
    QString m_saved;
    ByteCount m_fileSize;
    ByteCount m_received;
    quint32 m_startTick = 0;
    quint32 m_latestTick = 0;
    bool m_probe = false;
    bool m_failed = false;
};
