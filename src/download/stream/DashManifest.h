#pragma once

#include "download/stream/DashAddressing.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A DASH manifest as far as the offer and the download need it: the video and audio
// representations in manifest order, the duration, whether it is live, whether any part
// is protected, and where each representation's segments are.
struct DashRepresentation {
    QString id;
    QString mimeType;
    QString codecs;
    QString language; // the adaptation set's lang, or its own
    qint64 bandwidth = 0;
    int width = 0;
    int height = 0;
    DashAddressing addressing;
};

struct DashPeriod {
    double start = 0;     // seconds from the presentation's start
    double duration = -1; // -1 when the manifest gives none
    QList<DashRepresentation> video;
    QList<DashRepresentation> audio;
};

struct DashManifest {
    enum Kind { Video, Audio };

    bool dynamic = false;   // type="dynamic": live
    double duration = -1;   // seconds; -1 when the manifest gives none
    bool isProtected = false; // a ContentProtection element anywhere
    // Live: when the presentation started, how far back it can be played, and how often
    // the manifest is read again (-1 when it is not).
    QDateTime availabilityStart;
    double timeShiftDepth = -1;
    double updatePeriod = -1;
    QList<DashPeriod> periods;
    // What is offered: the representations of the first period that has any.
    QList<DashRepresentation> video;
    QList<DashRepresentation> audio;

    // Nothing when the text is not an MPD document. BaseURLs are resolved against `address`.
    static std::optional<DashManifest> parse(const QByteArray& text, const QUrl& address = {});
    // An ISO 8601 duration such as "PT1H2M3.5S" or "P1DT2H" in seconds; nothing when
    // the text is not one.
    static std::optional<double> parseDuration(QStringView text);

    // The segments of the offered representation `index` of `kind` through every period in
    // order (in a later period the one with the same id, else the one in the same place),
    // as the segment fetcher takes them; for a live manifest what is available at `now`.
    // An empty problem when they can be fetched.
    struct Segments {
        HlsMediaPlaylist playlist;
        QString problem;
    };
    Segments segmentsOf(Kind kind, int index, const QDateTime& now) const;
};
