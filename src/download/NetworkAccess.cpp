/*
 * Caps GET requests in flight per scheme, host and port. get sends at once when the host has room
 * and nothing queued; otherwise it queues a Waiting under a ticket. Each sent reply frees its slot
 * through release when it finishes or is destroyed, and pump, run later from the event loop, sends
 * from the queue's front while there is room. Requests are spread over OwnNetworkAccess objects,
 * at most PerHostInOneAccess per host on each. m_replies counts live replies per object, so an
 * object replaced after a TLS failure is deleted only after its last reply.
 */
#include "download/NetworkAccess.h"

#include "download/OwnNetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

NetworkAccess::NetworkAccess(int perHost, QObject* parent)
    : QObject(parent)
    , m_perHost(std::max(1, perHost))
{
}

NetworkAccess::~NetworkAccess() = default;

NetworkAccess& NetworkAccess::program()
{
    // The QPointer turns null once the application deletes the object, so a later call makes a new
    // one.
    static QPointer<NetworkAccess> shared;
    if (!shared)
        shared = new NetworkAccess(DefaultPerHost, QCoreApplication::instance());
    return *shared;
}

void NetworkAccess::setPerHost(int limit)
{
    m_perHost = std::max(1, limit);
    // Every known host is pumped so a raised limit sends waiting requests; a lowered one only
    // holds back new sends.
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it)
        pumpLater(it.key());
}

QString NetworkAccess::hostOf(const QUrl& url)
{
    // With the scheme's default port filled in, an address without a port and one naming that port
    // share a key; any scheme other than https falls back to 80.
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(scheme == u"https" ? 443 : 80));
}

NetworkAccess::Ticket NetworkAccess::get(const QNetworkRequest& request, QObject* context, Sent sent)
{
    Q_ASSERT(context);
    const QString key = hostOf(request.url());
    Waiting waiting{++m_lastTicket, request, context, std::move(sent), {}};
    Host& host = m_hosts[key];
    // It goes out at once only when nothing waits before it, so queued requests keep their order
    // even if a slot frees before pump runs.
    if (host.queue.empty() && host.running < m_perHost) {
        const Ticket ticket = waiting.ticket;
        send(key, std::move(waiting));
        return ticket;
    }
    // Only a queued request watches its context here; a sent one is covered by the destroyed
    // connection made in send.
    waiting.contextGone = connect(context, &QObject::destroyed, this, [this, ticket = waiting.ticket] { cancel(ticket); });
    m_waitingAt.insert(waiting.ticket, key);
    host.queue.push_back(std::move(waiting));
    return m_lastTicket;
}

void NetworkAccess::cancel(Ticket ticket)
{
    // A ticket already sent or cancelled is no longer in m_waitingAt, so cancelling it does
    // nothing.
    const auto at = m_waitingAt.find(ticket);
    if (at == m_waitingAt.end())
        return;
    Host& host = m_hosts[at.value()];
    m_waitingAt.erase(at);
    const auto found = std::find_if(host.queue.begin(), host.queue.end(), [ticket](const Waiting& w) { return w.ticket == ticket; });
    if (found != host.queue.end()) {
        disconnect(found->contextGone);
        host.queue.erase(found);
    }
}

void NetworkAccess::send(const QString& key, Waiting waiting)
{
    Host& host = m_hosts[key];
    // The first access object with room: a later one opens connections only when the
    // earlier ones are full, so the host never sees more connections than the limit.
    int index = 0;
    // QList::value gives 0 past the end; with PerHostInOneAccess 6 and counts {6, 6, 2}, index
    // stops at 2, and with {6, 6, 6} it reaches 3, a slot not yet counted.
    while (host.perAccess.value(index) >= PerHostInOneAccess)
        ++index;
    // Access objects are shared by all hosts, so one may already exist at this index from another
    // host.
    while (m_access.size() <= index)
        m_access.append(new OwnNetworkAccess(this));
    if (host.perAccess.size() <= index)
        host.perAccess.resize(index + 1);
    ++host.perAccess[index];
    ++host.running;

    OwnNetworkAccess* access = m_access[index];
    QNetworkReply* reply = access->get(waiting.request);
    ++m_replies[access];
    connect(reply, &QNetworkReply::finished, this, [this, index, access, reply] {
        if (reply->error() == QNetworkReply::SslHandshakeFailedError)
            renew(index, access);
    });
    connect(reply, &QObject::destroyed, this, [this, access] { replyGone(access); });
    // Both finished and destroyed may fire for one reply; the shared flag makes the slot come back
    // once, whichever fires first.
    auto released = std::make_shared<bool>(false);
    const auto done = [this, key, index, released] {
        if (*released)
            return;
        *released = true;
        release(key, index);
    };
    connect(reply, &QNetworkReply::finished, this, done);
    connect(reply, &QObject::destroyed, this, done);
    // The reply is the receiver, so this connection goes away if the reply is deleted before the
    // context.
    connect(waiting.context, &QObject::destroyed, reply, [reply](QObject* gone) {
        // The owner is half destroyed: the abort's finished must not reach its handlers.
        QObject::disconnect(reply, nullptr, gone, nullptr);
        reply->abort();
        reply->deleteLater();
    });
    // This runs inside get when the host had room, otherwise inside pump.
    waiting.sent(reply);
}

void NetworkAccess::release(const QString& key, int access)
{
    Host& host = m_hosts[key];
    --host.running;
    --host.perAccess[access];
    // An idle host with an empty queue is removed; its perAccess counts are all zero at that
    // point.
    if (host.running == 0 && host.queue.empty())
        m_hosts.remove(key);
    else
        pumpLater(key);
}

void NetworkAccess::renew(int index, OwnNetworkAccess* access)
{
    // A stale pair (the index already renewed after another failed reply) is left alone, so a
    // burst of failures replaces the object once.
    if (m_access.value(index) != access)
        return;
    // Its replies are their callers' until deleted, and children of it: it goes after the
    // last of them (the one that failed is still alive).
    m_access[index] = new OwnNetworkAccess(this);
}

void NetworkAccess::replyGone(OwnNetworkAccess* access)
{
    // The old object goes only when no reply on it is alive and it has left m_access; a current
    // object stays even with no replies.
    if (--m_replies[access] > 0 || m_access.contains(access))
        return;
    m_replies.remove(access);
    access->deleteLater();
}

// Later, from the event loop: a reply that has just finished is still telling its own
// caller, which must not meet another caller's request started in between.
void NetworkAccess::pumpLater(const QString& key)
{
    // One queued call serves every key added before it runs; a non-empty m_toPump means the call
    // is already scheduled.
    if (m_toPump.isEmpty())
        QMetaObject::invokeMethod(this, &NetworkAccess::pump, Qt::QueuedConnection);
    m_toPump.insert(key);
}

void NetworkAccess::pump()
{
    // Taken out first, so keys added while this loop runs are left for the next queued call.
    const QSet<QString> keys = std::exchange(m_toPump, {});
    for (const QString& key : keys) {
        for (;;) {
            const auto host = m_hosts.find(key);
            if (host == m_hosts.end() || host->queue.empty() || host->running >= m_perHost)
                break;
            Waiting next = std::move(host->queue.front());
            host->queue.pop_front();
            m_waitingAt.remove(next.ticket);
            disconnect(next.contextGone);
            // A destroyed context leaves a null QPointer; its request is dropped without taking a
            // slot.
            if (next.context)
                send(key, std::move(next));
        }
    }
}

int NetworkAccess::running(const QUrl& url) const
{
    const auto host = m_hosts.constFind(hostOf(url));
    return host == m_hosts.cend() ? 0 : host->running;
}

int NetworkAccess::waiting(const QUrl& url) const
{
    const auto host = m_hosts.constFind(hostOf(url));
    return host == m_hosts.cend() ? 0 : int(host->queue.size());
}
