#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// tests/support/stream-server.py as a child of the test: a static HTTP server on
// 127.0.0.1 with byte ranges, stream content types, an optional wait before each answer,
// a folder refused without a cookie and a referrer, and a log of every request.
//
//   StreamServer server;
//   ASSERT_TRUE(server.start(folder, {"--guard", "/secure/", "token=1", "http://page/"}))
//       << server.problem();
//   server.url("/secure/index.m3u8");  server.requests();  // "path range status" lines
class StreamServer {
public:
    StreamServer() = default;
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // `script` is a server under tests/support that takes --root and --log (piece-server.py: files
    // over several connections, with faults).
    bool start(const QString& root, const QStringList& options = {},
               const QString& script = QStringLiteral("stream-server.py"));
    QUrl url(const QString& path) const;
    // The logged requests so far, one "path range status" text each.
    QStringList requests() const;
    void clearRequests();
    QString problem() const { return m_problem; }

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_problem;
};
