#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// An HTTP server inside the test process, on 127.0.0.1 and a free port, that answers
// each path with a canned reply. It runs on the test's event loop: the code under test
// must let the loop run (QSignalSpy::wait, QTRY_*, a local QEventLoop).
//
//   LocalHttpServer server;               // listens at once; ASSERT_TRUE(server.isListening())
//   server.serve("/a.bin", CannedReply::sized(body));
//   downloader.BeginDownload(server.url("/a.bin").toString(), file);
//
// One request per connection ("Connection: close"). Unknown paths get 404. Every request
// seen is recorded (path, raw header block, body bytes sent) for checks on what the client
// sent and how much it was given. After a body cut short, Qt's network layer may send the
// same request once more on a new connection by itself: look for the requests a check
// means by their headers (requestsWith) rather than by their position.
struct CannedReply {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Content-Length: -1 states the body's own size, -2 states none (the body ends when
    // the connection closes), any other value is stated as is (a larger one cuts the body
    // off: the connection closes after the body).
    qint64 statedLength = -1;
    // Sent in pieces of this many bytes with this pause between them (0: all at once).
    int pieceSize = 0;
    int pauseMs = 0;
    // A resource that answers "Range: bytes=N-" with 206 and the rest of the body ("bytes=N-M":
    // up to M), unless an If-Range differs from `etag`; N at or past the end gets 416 with
    // "bytes */<size>".
    bool ranges = false;
    QByteArray etag; // sent as ETag when not empty
    // Sends only this many bytes of the (possibly ranged) body, then closes the connection,
    // or with `stallAtLimit` keeps it open and silent (-1: the whole body).
    qint64 bodyLimit = -1;
    bool stallAtLimit = false;
    // Answers nothing at all and keeps the connection open.
    bool silent = false;
    // Answered "403 Forbidden" unless the request carries each of these header values (a
    // media server that wants the page's cookie and referrer).
    QList<QPair<QByteArray, QByteArray>> required;

    static CannedReply sized(QByteArray body);
    static CannedReply withoutLength(QByteArray body);
    static CannedReply redirect(const QByteArray& location, int status = 302);
    static CannedReply error(int code, QByteArray reason, QByteArray body = {});
    // States `statedLength` but sends only `body`, then closes.
    static CannedReply cutOff(QByteArray body, qint64 statedLength);
    // A sized body trickled out in pieces.
    static CannedReply slow(QByteArray body, int pieceSize, int pauseMs);
    // A resource that answers ranges, with an ETag when `etag` is not empty.
    static CannedReply ranged(QByteArray body, QByteArray etag = {});
    // This reply, with the connection closed after `bytes` of its body.
    CannedReply droppedAfter(qint64 bytes) const;
    // This reply, with the connection kept open and silent after `bytes` of its body.
    CannedReply stalledAfter(qint64 bytes) const;
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headers; // the raw header lines after the request line
        qint64 bodySent = 0; // body bytes written back
        // The value of one header ("Range"), empty when absent.
        QByteArray header(const QByteArray& name) const;
    };

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;

    void serve(const QByteArray& path, const CannedReply& reply);
    // Answers the requests for `path` with these replies in turn; the last one repeats.
    void serveInTurn(const QByteArray& path, const QList<CannedReply>& replies);
    QList<Request> requests() const { return m_requests; }
    // The requests that carried this header.
    QList<Request> requestsWith(const QByteArray& header) const;
    // Requests being answered now (from their head until their connection closes), and the
    // most there were at one time.
    int atOnce() const { return m_atOnce; }
    int mostAtOnce() const { return m_mostAtOnce; }

    // A body of n bytes whose content shows any shift or loss (not one repeated byte).
    static QByteArray patternBody(qint64 n);

private:
    void accept();
    void answer(class QTcpSocket* socket, const QByteArray& head);
    CannedReply nextReply(const QByteArray& path);

    QTcpServer m_server;
    QHash<QByteArray, QList<CannedReply>> m_replies;
    QList<Request> m_requests;
    int m_atOnce = 0;
    int m_mostAtOnce = 0;
};
