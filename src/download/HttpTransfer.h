#pragma once

#include "download/PartialFile.h"
#include "download/TransferTiming.h"
#include "jobs/JobHeaders.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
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
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    // `timing` is read at each step, so that its owner may change it.
    HttpTransfer(QNetworkAccessManager& network, const TransferTiming& timing, QObject* parent = nullptr);
    ~HttpTransfer() override;

    // `headers` go with every request of the transfer (retries and resumes too). A file
    // under the target's name is replaced only with `replace` (the program's own files).
    void start(const QUrl& url, const QString& target, const JobHeaders& headers = {}, bool replace = false);
    // Ends the request or the wait for a retry; raises nothing.
    void stop();

    // Bytes of the body in the partial file, and the whole body's size (-1 unknown).
    qint64 bytesInFile() const { return m_written; }
    qint64 total() const { return m_total; }
    // Body bytes received from the network since start.
    qint64 bytesFetched() const { return m_fetched; }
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

    QNetworkAccessManager& m_network;
    const TransferTiming& m_timing;
    QNetworkReply* m_reply = nullptr;
    PartialFile m_partial;
    QTimer m_stallTimer;
    QTimer m_retryTimer;
    QByteArray m_buffer;
    QUrl m_url;
    JobHeaders m_headers;
    QByteArray m_validator;
    qint64 m_offset = 0;  // where the body of the current answer goes
    qint64 m_total = -1;
    qint64 m_written = 0;
    qint64 m_fetched = 0;
    int m_retries = 0;
    bool m_answered = false;
    bool m_startedOver = false;
    bool m_replace = false;
};
