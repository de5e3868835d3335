#pragma once

#include "download/stream/HlsPlaylist.h"

#include <QList>
#include <QString>
#include <QUrl>

// How the segments of one representation in one period are named, after the period's and
// the adaptation set's SegmentTemplate, SegmentList or SegmentBase have been inherited and
// the BaseURLs resolved: a template with numbers or a timeline, a list of addresses or byte
// ranges, or one resource that is the whole representation.
struct DashTimelineEntry { // <S t d r>
    qint64 t = -1; // -1: where the previous entry ended
    qint64 d = 0;
    qint64 r = 0;  // repeats after the first; -1: up to the next entry or the period's end
};

struct DashSegmentUrl { // <SegmentURL media mediaRange>
    QString media;
    QString mediaRange;
};

// The stretch of the presentation a period covers and, for a live manifest, what is
// available now; all in seconds from the presentation's start.
struct DashWindow {
    double periodStart = 0;
    double periodEnd = -1; // -1: open
    bool live = false;
    double now = -1;       // live: seconds since availabilityStartTime; -1 when unknown
    double depth = -1;     // live: timeShiftBufferDepth; -1 when not given
};

struct DashAddressing {
    enum Form { Base, List, Template };
    // Counts past this are refused: a hostile timeline must not fill the memory.
    static constexpr qint64 MaxSegments = 200000;
    // Without a timeShiftBufferDepth, a live recording starts this far behind the edge.
    static constexpr double LiveEdgeSeconds = 30;

    Form form = Base;
    QUrl base;
    QString representationId;
    qint64 bandwidth = 0;
    qint64 timescale = 1;
    qint64 duration = 0; // of every segment, in timescale units; 0 when not given
    qint64 startNumber = 1;
    qint64 presentationTimeOffset = 0;
    QList<DashTimelineEntry> timeline;
    QString initialization;      // Template: a template; List: Initialization@sourceURL
    QString initializationRange; // Initialization@range
    QString media;               // Template
    QList<DashSegmentUrl> segmentUrls; // List

    // Appends the segments of `window` to `out` (an init section of its own when there is
    // one): in order, by sequence number for a static manifest and by start in
    // milliseconds for a live one, so a reloaded live manifest names the same segment by
    // the same number. Empty, or why the addressing is refused: an address that is not
    // http or https (NetworkRequests::refusal), a bad template or range, a negative or
    // zero length, more than MaxSegments in `out`.
    QString appendTo(HlsMediaPlaylist& out, const DashWindow& window) const;

    // A template with $RepresentationID$, $Number$, $Time$, $Bandwidth$, $$ and widths
    // such as $Number%05d$ filled in; nothing when it names anything else.
    static std::optional<QString> fill(const QString& pattern, const QString& id, qint64 bandwidth, qint64 number,
                                       qint64 time);
    // "first-last" as a byte range; nothing when it is not one.
    static std::optional<HlsByteRange> rangeOf(const QString& text);
};
