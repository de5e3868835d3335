#pragma once

#include "download/NetworkAccess.h"
#include "download/PieceMap.h"
#include "download/TransferClock.h"
#include "download/TransferTiming.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

class PartialFile;
class QNetworkReply;

// One connection of a file fetched in pieces: it asks for one span of the file at a time
// ("Range: bytes=a-b" checked by If-Range) and writes the body at its offset in the partial
// file as it arrives. A broken connection, a stall or a 5xx answer is asked again from the
// first byte not yet written, after the waits of the timing; an answer that is not that
// span of the same version of the file says so (changed), and the whole file starts over.
// Its requests go through the program's network access and wait there for their host's
// turn; the time without data counts from the answer, not from the asking.
class PieceConnection : public QObject {
    Q_OBJECT
public:
    PieceConnection(const TransferTiming& timing, PartialFile& file, QObject* parent = nullptr);
    ~PieceConnection() override;

    // Every request copies `base` (address after redirects, headers) and adds the range.
    // `validator` and `total` are what every answer must match.
    void setFile(const QNetworkRequest& base, const QByteArray& validator, qint64 total);
    // A new piece: its retries count from zero again.
    void beginPiece() { m_clock.resetRetries(); }
    // Asks for `span`.
    void fetch(PieceMap::Span span);
    // Takes over `reply`, answered already with the first bytes of `span`.
    void adopt(QNetworkReply* reply, PieceMap::Span span);
    void stop();

signals:
    void wrote(qint64 bytes);
    void spanDone();
    void retryWaiting(int retry, int waitMs, const QString& reason);
    // Asking again does not mend it (a 4xx answer, a failed write: "disk full").
    void failed(const QString& reason);
    // The server sent something else than the span of this version of the file.
    void changed(const QString& reason);

private:
    void send(const QNetworkRequest& request);
    void listen();
    bool answer();
    void readBody();
    void replyFinished();
    void stalled();
    void retryOrFail(const QString& reason, bool transient);
    void again();
    void dropReply();

    PartialFile& m_file;
    NetworkAccess::Ticket m_asking = 0; // a request waiting for its host's turn
    QNetworkReply* m_reply = nullptr;
    QNetworkRequest m_base;
    QByteArray m_validator;
    QByteArray m_buffer;
    TransferClock m_clock;
    PieceMap::Span m_span;  // what is still to come of the request under way
    qint64 m_total = -1;
    bool m_answered = false;
};
