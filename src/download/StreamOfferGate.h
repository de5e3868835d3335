#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// One offer per stream. A player fetches the master playlist (or manifest) and, within
// milliseconds, the playlists it names: each of these is a part of the stream, never a
// stream of its own. The gate remembers what each read master named, and holds a media
// playlist read on its own back until a master that may name it has been read:
//   - at least MinHoldMs from its arrival, as its detection may come before the master's;
//   - then while reads of playlists from its page are pending (any page when either page
//     is unknown, as for the packet texts),
//   - but never longer than MaxHoldMs.
// What a master named stays its part while the stream is seen (any of its addresses asked
// for again) and KeepMs after. Addresses are compared by StreamKey. Times are
// milliseconds of a steady clock, passed in.
class StreamOfferGate {
public:
    static constexpr qint64 MinHoldMs = 1000;
    static constexpr qint64 MaxHoldMs = 10000;
    static constexpr qint64 KeepMs = 5 * 60 * 1000;
    static constexpr qsizetype MaxMasters = 64;

    // The address as repeats of one stream share it: without the fragment and without the
    // delivery directives (_HLS_msn, _HLS_part, _HLS_skip) a player adds when it reloads a
    // live playlist; the rest of the query stays, as it may name another stream.
    static QString StreamKey(const QString& url);

    // A read master or manifest named these addresses as its parts.
    void PartsNamed(const QString& master, const QList<QUrl>& parts, qint64 now);
    // The master that named the address, or empty when none did lately.
    QString OwnerOf(const QString& url, qint64 now) const;
    // The address was asked for again: the stream it belongs to is still being played.
    void Seen(const QString& url, qint64 now);

    // Holds a media playlist that arrived at `arrived` from `page` (empty when unknown). A
    // file from a page whose playlists are being read may be a DASH representation: it is
    // held only while those reads are pending (no minimum).
    void Hold(const QString& url, const QString& page, qint64 arrived, qint64 minimumMs = MinHoldMs);
    bool Holds(const QString& url) const;

    struct Due {
        QStringList offer;   // the hold is over and no master named it
        QStringList dropped; // a master named it meanwhile
    };
    // Takes the held playlists whose hold is over; `readsPending(page)` tells whether reads
    // of playlists from that page (or of unknown pages) are still pending.
    Due TakeDue(qint64 now, const std::function<bool(const QString& page)>& readsPending);
    // Milliseconds until a held playlist's hold may end by time alone; -1 when none is held.
    qint64 NextDueIn(qint64 now) const;

private:
    struct Naming {
        QString master;
        QSet<QString> parts;
        qint64 seen = 0;
    };
    struct Held {
        QString url;
        QString page;
        qint64 arrived = 0;
        qint64 minimum = MinHoldMs;
    };
    bool kept(const Naming& n, qint64 now) const { return now - n.seen < KeepMs; }

    QList<Naming> m_namings;
    QList<Held> m_held;
};
