#pragma once

#include "jobs/JobHeaders.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The bounded way from detected addresses to open new-download dialogs. Addresses wait in
// order for one of the ProbeCount probes, and a probe takes a new address only once its
// earlier probe has ended. Offers (probed addresses the size filter let through) wait in
// order for a dialog, with at most MaxOpenDialogs open at once. Anything that waited
// longer than MaxWaitMs is dropped, and each waiting list is bounded: beyond it the newest
// is dropped. Times are milliseconds of a steady clock, passed in.
class OfferQueue {
public:
    static constexpr int ProbeCount = 5;
    static constexpr int MaxOpenDialogs = 8;
    static constexpr qsizetype MaxWaitingAddresses = 64;
    static constexpr qsizetype MaxWaitingOffers = 32;
    static constexpr qint64 MaxWaitMs = 3 * 60 * 1000;

    struct Item {
        QString url;
        QString playPath;
        QString sizeText; // offers; for an address, a size known without a probe
        qint64 since = 0;
        // What a browser record brought: the request headers the probe and the job send
        // (in memory only), the page title and the answer's Content-Disposition and type
        // for the proposed name, and whether the user asked for it.
        JobHeaders headers;
        QString pageTitle;
        QString contentDisposition;
        QString contentType;
        bool user = false;
        // A playlist or manifest: read for its offer instead of size-probed.
        bool stream = false;
        // The page that asked for it (empty when unknown, as for packet texts) and when it
        // was detected: a media playlist is held back by both.
        QString page;
        qint64 arrived = 0;
    };
    struct Probe {
        int index = 0;
        Item item;
    };

    using Match = std::function<bool(const Item& item)>;

    // Whether the address waits for a probe, is being probed or waits for a dialog.
    bool Knows(const QString& url) const;
    // Whether any item that waits for a probe, is being probed or waits for a dialog matches.
    bool KnowsAny(const Match& match) const;
    // Whether any item that waits for a probe or is being probed matches.
    bool ProbesAny(const Match& match) const;
    // Takes the matching items that wait for a probe or a dialog off the queue; a probe
    // running keeps its item. Returns the addresses taken.
    QStringList Withdraw(const Match& match);
    // Queues the address for a probe; false when it is known already or there is no room.
    bool AddAddress(const QString& url, const QString& playPath, qint64 now);
    bool AddAddress(Item item, qint64 now);
    // The next address for a free probe, which counts as busy from then on.
    std::optional<Probe> StartProbe(qint64 now);
    void ProbeEnded(int index);
    // The address the probe works on, or nothing when it is free.
    const Item* Probing(int index) const;

    // Queues a probed address for a dialog; false when there is no room.
    bool AddOffer(const QString& url, const QString& playPath, const QString& sizeText, qint64 now);
    bool AddOffer(Item item, qint64 now);
    // The next offer when fewer than MaxOpenDialogs are open. The caller opens its dialog
    // and names it by DialogOpened before asking again.
    std::optional<Item> OpenNext(qint64 now);
    void DialogOpened(const QString& key);
    // Idempotent: a key that is not open is ignored.
    void DialogClosed(const QString& key);

    int ProbesInFlight() const;
    int OpenDialogs() const { return int(m_openKeys.size()); }
    qsizetype WaitingAddresses() const { return m_addresses.size(); }
    qsizetype WaitingOffers() const { return m_offers.size(); }

private:
    static void dropExpired(QList<Item>& items, qint64 now);

    QList<Item> m_addresses;
    std::array<std::optional<Item>, ProbeCount> m_probes;
    QList<Item> m_offers;
    QList<QString> m_openKeys;
};
