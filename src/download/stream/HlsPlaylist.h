#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// An HLS playlist as read from its text: a master playlist (variants and renditions) or a
// media playlist (segments with durations, byte ranges, keys and init sections). The text
// is the web's: addresses are resolved against the playlist's own address and must be http
// or https, an IV is "0x" and 32 hex digits, numbers are checked for range, and a playlist
// with anything else is refused as a whole.

struct HlsByteRange {
    qint64 length = -1; // -1: the whole resource; else above 0, offset + length in range
    qint64 offset = 0;
    bool isSet() const { return length >= 0; }
    bool operator==(const HlsByteRange&) const = default;
};

struct HlsKey {
    QString method;    // "AES-128", "SAMPLE-AES", ...; "NONE" never stored
    QUrl uri;          // empty for a protected key: it is never fetched
    QByteArray iv;     // "0x" and 32 hex digits, empty when the sequence number is the IV
    QString keyFormat; // empty means "identity"

    // "0x" or "0X" and 32 hex digits.
    static bool isValidIv(QByteArrayView iv);
    // Keys that only a licensed player can use: sample encryption or a key format other
    // than the plain key file.
    bool isProtected() const;
};

struct HlsSection { // EXT-X-MAP: the init section of fragmented MP4 segments
    QUrl uri;
    HlsByteRange range;
};

struct HlsSegment {
    QUrl uri;
    double duration = 0;
    HlsByteRange range;
    qint64 sequence = 0;
    int key = -1;     // index into HlsMediaPlaylist::keys, -1 when clear
    int section = -1; // index into HlsMediaPlaylist::sections, -1 when none
};

struct HlsMediaPlaylist {
    double targetDuration = 0;
    qint64 mediaSequence = 0;
    bool endList = false; // without it the stream is live
    QList<HlsSegment> segments;
    QList<HlsKey> keys;
    QList<HlsSection> sections;

    double duration() const;
    bool isLive() const { return !endList; }
    bool isProtected() const;
};

struct HlsVariant {
    QUrl uri;
    qint64 bandwidth = 0;
    qint64 averageBandwidth = 0;
    int width = 0;
    int height = 0;
    QString codecs;
    QString audioGroup;
    QString subtitleGroup;
};

struct HlsRendition { // EXT-X-MEDIA
    QString type; // AUDIO, VIDEO, SUBTITLES, CLOSED-CAPTIONS
    QString groupId;
    QString name;
    QString language;
    bool isDefault = false;
    QUrl uri; // empty when the variant's own segments carry it
};

struct HlsMasterPlaylist {
    QList<HlsVariant> variants;
    QList<HlsRendition> renditions;
    QList<HlsKey> sessionKeys;
    QList<QUrl> iFramePlaylists; // EXT-X-I-FRAME-STREAM-INF: trick-play playlists, never saved

    bool isProtected() const;
};

struct HlsPlaylist {
    bool isMaster = false;
    HlsMasterPlaylist master;
    HlsMediaPlaylist media;

    // Reads a playlist; nothing when the text does not start with #EXTM3U, a segment has
    // no duration or a value is refused, with the reason in `problem` when given.
    static std::optional<HlsPlaylist> parse(const QByteArray& text, const QUrl& address, QString* problem = nullptr);
};
