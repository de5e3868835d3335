#pragma once

#include "download/NetworkAccess.h"
#include "download/PartialFile.h"
#include "download/ResumeRecords.h"
#include "download/TransferClock.h"
#include "download/TransferTiming.h"
#include "jobs/JobHeaders.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class PiecedTransfer;
class QNetworkReply;
class QNetworkRequest;

// One HTTP transfer into a partial file beside its target, continued across broken
// connections: a partial file this program wrote for the same address is continued with
// "Range: bytes=N-" checked by If-Range; a broken connection, a stall or a 5xx answer is
// retried (resuming) after the waits of its timing; a 4xx answer or a failed write ends it,
// and so does a body the server encoded (Content-Encoding) although it was asked for the
// file as it is: those bytes are not the file.
// The partial file replaces the target only when it holds the whole announced body; a
// stop, a failure and the destructor keep it for a later resume.
// With more than one connection, a server that answers ranges of a file with a validator
// has the file fetched in pieces over that many connections at once (PiecedTransfer); any
// other server, and a file that changed under a pieced transfer, is fetched from its start
// over one connection; a partial file fetched from its start is continued that way too (a
// server may answer "bytes=N-" and not a span).
// Every request goes through the program's network access, so that the connections of all
// files and streams to one host keep to its limit together.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    // `timing` is read at each step, so that its owner may change it.
    explicit HttpTransfer(const TransferTiming& timing, QObject* parent = nullptr);
    ~HttpTransfer() override;

    // `headers` go with every request of the transfer (retries and resumes too). A file
    // under the target's name is replaced only with `replace` (the program's own files).
    void start(const QUrl& url, const QString& target, const JobHeaders& headers = {}, bool replace = false);
    // Ends the request or the wait for a retry; raises nothing.
    void stop();
    // Connections at once for the next start (1 to 16; 1: from the start to the end).
    void setConnections(int connections);

    // Bytes of the body in the partial file, and the whole body's size (-1 unknown).
    qint64 bytesInFile() const;
    qint64 total() const { return m_total; }
    // Body bytes received from the network since start.
    qint64 bytesFetched() const;
    // Where the finished file went (see PartialFile::commit); empty before completed.
    QString savedPath() const { return m_partial.savedPath(); }

signals:
    void progress(qint64 bytesInFile, qint64 total);
    // A passing failure; the transfer asks again after `waitMs`. `retry` counts from 1.
    void retryWaiting(int retry, int waitMs, const QString& reason);
    void completed(qint64 size);
    void failed(const QString& reason);

private:
    void request();
    // Fetches what `record` says is missing in pieces; false when its map cannot be used.
    bool startPieces(const QNetworkRequest& base, const ResumeRecords::Record& record, QNetworkReply* answered = nullptr,
                     PieceMap::Span answeredSpan = {});
    void piecesChanged(const QString& reason);
    void send(const QNetworkRequest& request);
    void answer();
    void readBody();
    void reportProgress();
    void replyFinished();
    void stalled();
    void retryOrFail(const QString& reason, bool transient);
    void complete();
    void endWithFailure(const QString& reason);
    void dropReply();

    QNetworkReply* m_reply = nullptr;
    NetworkAccess::Ticket m_asking = 0; // a request waiting for its host's turn
    PartialFile m_partial;
    TransferClock m_clock;
    PiecedTransfer* m_pieces;
    QByteArray m_buffer;
    QUrl m_url;
    JobHeaders m_headers;
    QByteArray m_validator;
    qint64 m_offset = 0;  // where the body of the current answer goes
    qint64 m_total = -1;
    qint64 m_written = 0;
    qint64 m_fetched = 0;
    int m_connections = 1;
    bool m_askedFirstPiece = false;
    bool m_oneConnection = true;
    bool m_pieced = false;
    bool m_answered = false;
    bool m_startedOver = false;
    bool m_replace = false;
};
