#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>

class OwnNetworkAccess;
class QNetworkReply;
class QUrl;

// The one network access of the program, with its own limit of requests in flight per host
// (scheme, host and port), in place of the fixed six of one Qt access object: it spreads
// the requests to a host over as many access objects as the limit needs, and queues what
// goes beyond the limit, host by host in the order asked, so a slow or busy host never
// holds back a request to another.
//
//   NetworkAccess::program().get(request, this, [this](QNetworkReply* reply) { ... });
//
// A piece of a file takes its connection the same way: a get with its Range; the limit
// then counts pieces and segments of every job on that host together.
// An access object keeps its connections, and the TLS settings they were opened with, for
// later requests: after a failed TLS handshake its place goes to a new one, so that the next
// request to that host meets the trust of now.
class NetworkAccess : public QObject {
    Q_OBJECT
public:
    // As many as the most "Segments at once" or connections of one download ask for.
    static constexpr int DefaultPerHost = 16;
    // A Qt access object runs at most this many HTTP/1.1 requests to one host at once.
    static constexpr int PerHostInOneAccess = 6;

    using Ticket = quint64;
    using Sent = std::function<void(QNetworkReply* reply)>;

    explicit NetworkAccess(int perHost = DefaultPerHost, QObject* parent = nullptr);
    ~NetworkAccess() override;

    // The program's own, made on first use and gone with the application.
    static NetworkAccess& program();

    int perHost() const { return m_perHost; }
    // At least 1. Requests in flight go on; a higher limit sends waiting ones at once.
    void setPerHost(int limit);

    // Sends `request` as a GET once fewer than perHost() requests to its host are in flight
    // and none asked before it still waits: `sent` gets the reply, within this call when
    // the host has room. Its connection counts as busy until the reply has finished or is
    // deleted. The reply is the caller's to delete; when `context` (required) goes first, a
    // waiting request is never sent and a sent one is aborted and deleted.
    Ticket get(const QNetworkRequest& request, QObject* context, Sent sent);
    // Takes a request that still waits for its host out of the queue (nothing for one sent).
    void cancel(Ticket ticket);

    // Requests to the host of `url` in flight, and waiting for their turn.
    int running(const QUrl& url) const;
    int waiting(const QUrl& url) const;

private:
    struct Waiting {
        Ticket ticket = 0;
        QNetworkRequest request;
        QPointer<QObject> context;
        Sent sent;
        QMetaObject::Connection contextGone; // takes it out of the queue
    };
    struct Host {
        int running = 0;
        QList<int> perAccess; // in flight on each access object
        std::deque<Waiting> queue;
    };
    static QString hostOf(const QUrl& url);
    void send(const QString& key, Waiting waiting);
    void release(const QString& key, int access);
    void renew(int index, OwnNetworkAccess* access);
    void replyGone(OwnNetworkAccess* access);
    void pumpLater(const QString& key);
    void pump();

    int m_perHost;
    QList<OwnNetworkAccess*> m_access;
    QHash<OwnNetworkAccess*, int> m_replies; // replies alive on each access object
    QHash<QString, Host> m_hosts;
    QHash<Ticket, QString> m_waitingAt; // ticket -> host, while it waits
    QSet<QString> m_toPump;
    Ticket m_lastTicket = 0;
};
