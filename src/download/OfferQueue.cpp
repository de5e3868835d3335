/*
 * Holds addresses waiting to be probed, the probes running in ProbeCount fixed slots, and offers
 * waiting for a dialog. Each list is capped, and its items expire after MaxWaitMs, going by the
 * times the caller passes as now. AddAddress refuses a url already waiting, probed or offered.
 * StartProbe moves the oldest address into a free slot, and ProbeEnded frees that slot. OpenNext
 * hands out the oldest offer while OpenDialogs is below MaxOpenDialogs.
 */
#include "download/OfferQueue.h"

#include <algorithm>

void OfferQueue::dropExpired(QList<Item>& items, qint64 now)
{
    // Items wait in the order they came, so the expired ones are at the front.
    qsizetype n = 0;
    // An item exactly MaxWaitMs old stays; the scan stops at the first item still in time, which
    // holds as long as now never goes back.
    while (n < items.size() && now - items[n].since > MaxWaitMs)
        ++n;
    items.remove(0, n);
}

bool OfferQueue::Knows(const QString& url) const
{
    return KnowsAny([&](const Item& i) { return i.url == url; });
}

bool OfferQueue::KnowsAny(const Match& match) const
{
    return ProbesAny(match) || std::any_of(m_offers.begin(), m_offers.end(), match);
}

bool OfferQueue::ProbesAny(const Match& match) const
{
    return std::any_of(m_addresses.begin(), m_addresses.end(), match)
        || std::any_of(m_probes.begin(), m_probes.end(), [&](const std::optional<Item>& p) { return p && match(*p); });
}

QStringList OfferQueue::Withdraw(const Match& match)
{
    QStringList taken;
    for (QList<Item>* items : {&m_addresses, &m_offers}) {
        items->removeIf([&](const Item& i) {
            if (!match(i))
                return false;
            taken << i.url;
            return true;
        });
    }
    return taken;
}

bool OfferQueue::AddAddress(const QString& url, const QString& playPath, qint64 now)
{
    Item item;
    item.url = url;
    item.playPath = playPath;
    return AddAddress(std::move(item), now);
}

bool OfferQueue::AddAddress(Item item, qint64 now)
{
    dropExpired(m_addresses, now);
    // The duplicate check covers waiting addresses, running probes and offers, so a url enters
    // once until it leaves all three.
    if (m_addresses.size() >= MaxWaitingAddresses || Knows(item.url))
        return false;
    item.since = now;
    m_addresses.append(std::move(item));
    return true;
}

std::optional<OfferQueue::Probe> OfferQueue::StartProbe(qint64 now)
{
    dropExpired(m_addresses, now);
    if (m_addresses.isEmpty())
        return std::nullopt;
    // With every slot busy the address stays queued, and nullopt is returned.
    const auto free = std::find_if(m_probes.begin(), m_probes.end(), [](const std::optional<Item>& p) { return !p; });
    if (free == m_probes.end())
        return std::nullopt;
    *free = m_addresses.takeFirst();
    // The index is the slot that ProbeEnded and Probing take.
    return Probe{int(free - m_probes.begin()), **free};
}

void OfferQueue::ProbeEnded(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < ProbeCount)
        m_probes[size_t(index)].reset();
}

const OfferQueue::Item* OfferQueue::Probing(int index) const
{
    if (index < 0 || index >= ProbeCount || !m_probes[size_t(index)])
        return nullptr;
    return &*m_probes[size_t(index)];
}

int OfferQueue::ProbesInFlight() const
{
    return int(std::count_if(m_probes.begin(), m_probes.end(), [](const std::optional<Item>& p) { return p.has_value(); }));
}

bool OfferQueue::AddOffer(const QString& url, const QString& playPath, const QString& sizeText, qint64 now)
{
    Item item;
    item.url = url;
    item.playPath = playPath;
    item.sizeText = sizeText;
    return AddOffer(std::move(item), now);
}

bool OfferQueue::AddOffer(Item item, qint64 now)
{
    dropExpired(m_offers, now);
    // Unlike addresses, offers are not checked for duplicates.
    if (m_offers.size() >= MaxWaitingOffers)
        return false;
    item.since = now;
    m_offers.append(std::move(item));
    return true;
}

std::optional<OfferQueue::Item> OfferQueue::OpenNext(qint64 now)
{
    dropExpired(m_offers, now);
    if (m_offers.isEmpty() || OpenDialogs() >= MaxOpenDialogs)
        return std::nullopt;
    // The offer leaves the queue here; the caller is expected to report the dialog through
    // DialogOpened.
    return m_offers.takeFirst();
}

void OfferQueue::DialogOpened(const QString& key)
{
    // Keys may repeat; DialogClosed removes one occurrence per call.
    m_openKeys.append(key);
}

void OfferQueue::DialogClosed(const QString& key)
{
    m_openKeys.removeOne(key);
}
