#pragma once

#include "download/stream/DashManifest.h"
#include "download/stream/HlsPlaylist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// An audio or subtitle rendition a quality can be saved with.
struct StreamRendition {
    QString language; // as the master or manifest names it ("en", "fr-CA"); may be empty
    QString name;
    QUrl playlist;    // HLS
    bool isDefault = false;
    int dashAudio = -1; // DASH: the audio representation's place among the audios
};

// One quality a stream can be saved in.
struct StreamQuality {
    int width = 0;
    int height = 0;
    qint64 bandwidth = 0; // bits per second, audio included
    QUrl playlist;        // HLS: the variant's media playlist
    QUrl audioPlaylist;   // HLS: the audio rendition's playlist when separate
    int dashVideo = -1;   // DASH: the video representation's place among the videos
    int dashAudio = -1;   // DASH: the audio representation's place among the audios
    QString codecs;       // as the master or manifest gives them ("avc1.64001f,mp4a.40.2")
    QList<StreamRendition> audios;    // the separate audio renditions (HLS: of its group; DASH: the best of each language)
    QList<StreamRendition> subtitles; // HLS: the subtitle renditions of its group

    // "1280x720, 2.50 Mbps, H.264/AAC": the codecs when given, the bit rate alone without a
    // resolution. Without the codecs as rows saved before they were shown.
    QString label(bool withCodecs = true) const;
    // The audio playlist in `language`; the default one (audioPlaylist) when the group has
    // none in it or no language is asked for.
    QUrl audioFor(const QString& language) const;
    // DASH: the audio representation in `language`; the default one (dashAudio) otherwise.
    int dashAudioFor(const QString& language) const;
    // The distinct languages of its audio renditions, in the master's order.
    QStringList audioLanguages() const;
    // Whether the rendition is the one the quality is saved with by default.
    bool isDefaultAudio(const StreamRendition& audio) const;

private:
    const StreamRendition* audioIn(const QString& language) const;
};

// What the offer knows after reading a playlist or manifest.
struct StreamInfo {
    enum Kind { Hls, Dash };
    Kind kind = Hls;
    QUrl address;
    bool live = false;
    bool isProtected = false;
    double duration = -1; // seconds; -1 when unknown (live)
    QList<StreamQuality> qualities; // highest first
    // The first segment of each media playlist read: the segment gate keeps their
    // folders from being offered on their own.
    QList<QUrl> segmentSamples;
    // Every address the master or manifest names that a player fetches on its own (variant,
    // rendition and I-frame playlists; a DASH representation kept in one resource): parts of
    // this stream, never streams of their own.
    QList<QUrl> parts;
    // The media playlist read last, when it has its end (a live one changes): a start right
    // after the read takes its segments from here instead of asking for it again.
    QUrl endedMediaAddress;
    HlsMediaPlaylist endedMedia;

    // A master playlist's variants; live, protection and duration come from a media
    // playlist (addMedia).
    static StreamInfo fromMaster(const HlsMasterPlaylist& master, const QUrl& address);
    // A media playlist on its own (no master): one quality without figures.
    static StreamInfo fromMedia(const HlsMediaPlaylist& media, const QUrl& address);
    static StreamInfo fromDash(const DashManifest& manifest, const QUrl& address);
    // The media playlist read at `address`.
    void addMedia(const HlsMediaPlaylist& media, const QUrl& address);

    // The size the quality gives over the duration, in bytes; -1 when either is unknown.
    qint64 estimatedBytes(int quality) const;
    // The options' ad filter on the real duration: a recording always passes, a stream
    // with a known duration must play longer than minSeconds.
    bool passesAdFilter(bool adFilter, double minSeconds) const;
};
