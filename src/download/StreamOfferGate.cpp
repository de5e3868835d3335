#include "download/StreamOfferGate.h"

#include <QUrlQuery>

#include <algorithm>

QString StreamOfferGate::StreamKey(const QString& url)
{
    QUrl address(url);
    address.setFragment(QString());
    if (address.port() == (address.scheme() == QLatin1String("https") ? 443 : 80))
        address.setPort(-1);
    QUrlQuery query(address);
    bool directives = false;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (name.startsWith(QLatin1String("_HLS_"))) {
            query.removeAllQueryItems(name);
            directives = true;
        }
    }
    if (directives)
        address.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded));
    return address.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

void StreamOfferGate::PartsNamed(const QString& master, const QList<QUrl>& parts, qint64 now)
{
    m_namings.removeIf([&](const Naming& n) { return !kept(n, now); });
    Naming naming{StreamKey(master), {}, now};
    for (const QUrl& part : parts) {
        const QString key = StreamKey(part.toString());
        if (key != naming.master)
            naming.parts.insert(key);
    }
    // A master read again names its parts anew.
    m_namings.removeIf([&](const Naming& n) { return n.master == naming.master; });
    if (m_namings.size() >= MaxMasters)
        m_namings.removeFirst();
    m_namings.append(std::move(naming));
}

QString StreamOfferGate::OwnerOf(const QString& url, qint64 now) const
{
    const QString key = StreamKey(url);
    for (const Naming& n : m_namings) {
        if (kept(n, now) && n.parts.contains(key))
            return n.master;
    }
    return {};
}

void StreamOfferGate::Seen(const QString& url, qint64 now)
{
    const QString key = StreamKey(url);
    for (Naming& n : m_namings) {
        if (kept(n, now) && (n.master == key || n.parts.contains(key)))
            n.seen = now;
    }
}

void StreamOfferGate::Hold(const QString& url, const QString& page, qint64 arrived, qint64 minimumMs)
{
    if (!Holds(url))
        m_held.append({url, page, arrived, std::clamp<qint64>(minimumMs, 0, MinHoldMs)});
}

bool StreamOfferGate::Holds(const QString& url) const
{
    return std::any_of(m_held.begin(), m_held.end(), [&](const Held& h) { return h.url == url; });
}

StreamOfferGate::Due StreamOfferGate::TakeDue(qint64 now, const std::function<bool(const QString& page)>& readsPending)
{
    Due due;
    m_held.removeIf([&](const Held& h) {
        if (!OwnerOf(h.url, now).isEmpty()) {
            due.dropped << h.url;
            return true;
        }
        const qint64 held = now - h.arrived;
        if (held >= MaxHoldMs || (held >= h.minimum && !readsPending(h.page))) {
            due.offer << h.url;
            return true;
        }
        return false;
    });
    return due;
}

qint64 StreamOfferGate::NextDueIn(qint64 now) const
{
    qint64 next = -1;
    for (const Held& h : m_held) {
        const qint64 held = now - h.arrived;
        const qint64 in = std::max<qint64>(0, (held < h.minimum ? h.minimum : MaxHoldMs) - held);
        next = next < 0 ? in : std::min(next, in);
    }
    return next;
}
