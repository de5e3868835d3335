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
// seen is recorded (path and raw header block) for checks on what the client sent.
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

    static CannedReply sized(QByteArray body);
    static CannedReply withoutLength(QByteArray body);
    static CannedReply redirect(const QByteArray& location, int status = 302);
    static CannedReply error(int code, QByteArray reason, QByteArray body = {});
    // States `statedLength` but sends only `body`, then closes.
    static CannedReply cutOff(QByteArray body, qint64 statedLength);
    // A sized body trickled out in pieces.
    static CannedReply slow(QByteArray body, int pieceSize, int pauseMs);
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headers; // the raw header lines after the request line
    };

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;

    void serve(const QByteArray& path, const CannedReply& reply);
    QList<Request> requests() const { return m_requests; }

    // A body of n bytes whose content shows any shift or loss (not one repeated byte).
    static QByteArray patternBody(qint64 n);

private:
    void accept();
    void answer(class QTcpSocket* socket, const QByteArray& head);

    QTcpServer m_server;
    QHash<QByteArray, CannedReply> m_replies;
    QList<Request> m_requests;
};
