#include "download/stream/DashAddressing.h"

#include "download/NetworkRequests.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 Largest = std::numeric_limits<qint64>::max();
// Wider than any number a server means; the limit keeps a "%0999999999d" from allocating.
constexpr int MaxWidth = 32;

// One segment before it has an address: its number, its time and its length, the last two
// in timescale units.
struct Span {
    qint64 number = 0;
    qint64 time = 0;
    qint64 length = 0;
};

// A count of whole units in `seconds`, or -1 when it is not a sane count.
qint64 unitsIn(double seconds, double unit)
{
    const double n = std::floor(seconds / unit + 1e-9);
    return n >= 0 && n < 1e15 ? qint64(n) : -1;
}

// The spans a SegmentTimeline gives: every repeat spelled out, an open repeat (r = -1) up
// to the next entry's start, else the period's end, else (live) now.
QString timelineSpans(const DashAddressing& a, const DashWindow& w, qint64 room, QList<Span>& spans)
{
    qint64 t = 0;
    qint64 number = a.startNumber;
    for (qsizetype i = 0; i < a.timeline.size(); ++i) {
        const DashTimelineEntry& e = a.timeline[i];
        if (e.t >= 0)
            t = e.t;
        if (e.d <= 0)
            return QStringLiteral("a segment without a length");
        qint64 count = 0;
        if (e.r >= 0) {
            if (e.r >= room)
                return QStringLiteral("more than %1 segments").arg(DashAddressing::MaxSegments);
            count = e.r + 1;
        } else {
            double end = 0;
            bool whole = false; // the last segment may run past the end
            if (i + 1 < a.timeline.size() && a.timeline[i + 1].t >= 0) {
                end = double(a.timeline[i + 1].t);
                whole = true;
            } else if (w.periodEnd >= 0) {
                end = double(a.presentationTimeOffset) + (w.periodEnd - w.periodStart) * double(a.timescale);
                whole = true;
            } else if (w.live && w.now >= 0) {
                end = double(a.presentationTimeOffset) + (w.now - w.periodStart) * double(a.timescale);
            } else {
                return QStringLiteral("a timeline that repeats without an end");
            }
            const double n = (end - double(t)) / double(e.d);
            count = n <= 0 ? 0 : qint64(std::min(whole ? std::ceil(n - 1e-9) : std::floor(n), double(room) + 1));
            if (count > room)
                return QStringLiteral("more than %1 segments").arg(DashAddressing::MaxSegments);
        }
        for (qint64 k = 0; k < count; ++k) {
            spans.append({number, t, e.d});
            if (__builtin_add_overflow(t, e.d, &t) || __builtin_add_overflow(number, 1, &number))
                return QStringLiteral("a segment time or number out of range");
        }
        room -= count;
    }
    return {};
}

// The spans of a fixed segment duration: the whole period, or (live) what has ended by now
// within the time shift depth.
QString durationSpans(const DashAddressing& a, const DashWindow& w, qint64 room, QList<Span>& spans)
{
    if (a.duration <= 0)
        return QStringLiteral("segments without a duration");
    const double seconds = double(a.duration) / double(a.timescale);
    qint64 first = 0;
    qint64 end = 0; // past the last
    if (!w.live) {
        if (w.periodEnd < 0)
            return QStringLiteral("a period without an end");
        const double n = std::ceil((w.periodEnd - w.periodStart) / seconds - 1e-9);
        end = n <= 0 ? 0 : n <= double(room) ? qint64(n) : room + 1;
    } else {
        if (w.now < 0)
            return QStringLiteral("a live manifest without its start time");
        double edge = w.now - w.periodStart;
        if (w.periodEnd >= 0)
            edge = std::min(edge, w.periodEnd - w.periodStart);
        end = unitsIn(edge, seconds);
        first = unitsIn(std::max(0.0, edge - (w.depth >= 0 ? w.depth : DashAddressing::LiveEdgeSeconds)), seconds);
        if (end < 0 || first < 0)
            return QStringLiteral("a live time out of range");
        first = std::min(first, end);
    }
    if (end - first > room)
        return QStringLiteral("more than %1 segments").arg(DashAddressing::MaxSegments);
    for (qint64 k = first; k < end; ++k) {
        Span s;
        s.length = a.duration;
        if (__builtin_add_overflow(a.startNumber, k, &s.number) || __builtin_mul_overflow(k, a.duration, &s.time)
            || __builtin_add_overflow(s.time, a.presentationTimeOffset, &s.time))
            return QStringLiteral("a segment time or number out of range");
        spans.append(s);
    }
    return {};
}

} // namespace

std::optional<QString> DashAddressing::fill(const QString& pattern, const QString& id, qint64 bandwidth, qint64 number,
                                            qint64 time)
{
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'$', i);
        if (open < 0) {
            out += QStringView(pattern).mid(i);
            break;
        }
        out += QStringView(pattern).mid(i, open - i);
        const qsizetype close = pattern.indexOf(u'$', open + 1);
        if (close < 0)
            return std::nullopt;
        const QStringView name = QStringView(pattern).mid(open + 1, close - open - 1);
        i = close + 1;
        if (name.isEmpty()) { // "$$"
            out += u'$';
            continue;
        }
        const qsizetype percent = name.indexOf(u'%');
        const QStringView identifier = percent < 0 ? name : name.left(percent);
        int width = 1;
        if (percent >= 0) { // "%0<width>d"
            const QStringView format = name.mid(percent + 1);
            if (format.size() < 3 || format.front() != u'0' || format.back() != u'd')
                return std::nullopt;
            bool ok = false;
            width = format.mid(1, format.size() - 2).toInt(&ok);
            if (!ok || width < 1 || width > MaxWidth)
                return std::nullopt;
        }
        if (identifier == u"RepresentationID" && percent < 0) {
            out += id;
            continue;
        }
        qint64 value = 0;
        if (identifier == u"Number")
            value = number;
        else if (identifier == u"Time")
            value = time;
        else if (identifier == u"Bandwidth")
            value = bandwidth;
        else
            return std::nullopt;
        if (value < 0)
            return std::nullopt;
        out += QString::number(value).rightJustified(width, u'0');
    }
    return out;
}

std::optional<HlsByteRange> DashAddressing::rangeOf(const QString& text)
{
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = QStringView(text).left(dash).trimmed().toLongLong(&firstOk);
    const qint64 last = QStringView(text).mid(dash + 1).trimmed().toLongLong(&lastOk);
    // The last byte stays below the largest number: a Range header says last + 1 nowhere,
    // but its length is last - first + 1.
    if (!firstOk || !lastOk || first < 0 || last < first || last == Largest)
        return std::nullopt;
    HlsByteRange range;
    range.offset = first;
    range.length = last - first + 1;
    return range;
}

QString DashAddressing::appendTo(HlsMediaPlaylist& out, const DashWindow& w) const
{
    if (timescale <= 0)
        return QStringLiteral("a timescale that is not positive");
    if (duration < 0 || startNumber < 0 || presentationTimeOffset < 0)
        return QStringLiteral("a negative duration, number or time");
    const qint64 room = MaxSegments - out.segments.size();

    int section = -1;
    if (form != Base && (!initialization.isEmpty() || !initializationRange.isEmpty())) {
        HlsSection init;
        if (form == Template) {
            const auto name = fill(initialization, representationId, bandwidth, startNumber, 0);
            if (!name)
                return QStringLiteral("a bad template: ") + initialization;
            init.uri = base.resolved(QUrl(*name));
        } else {
            init.uri = base.resolved(QUrl(initialization));
        }
        if (!initializationRange.isEmpty()) {
            const auto range = rangeOf(initializationRange);
            if (!range)
                return QStringLiteral("a bad byte range: ") + initializationRange;
            init.range = *range;
        }
        if (const QString why = NetworkRequests::refusal(init.uri); !why.isEmpty())
            return why;
        out.sections.append(init);
        section = int(out.sections.size() - 1);
    }

    const auto append = [&](const QUrl& uri, const HlsByteRange& range, const Span& span, double seconds) -> QString {
        if (const QString why = NetworkRequests::refusal(uri); !why.isEmpty())
            return why;
        HlsSegment s;
        s.uri = uri;
        s.range = range;
        s.duration = seconds;
        s.section = section;
        if (w.live) {
            const double ms = std::round(
                (w.periodStart + (double(span.time) - double(presentationTimeOffset)) / double(timescale)) * 1000);
            if (!(std::abs(ms) < 1e15))
                return QStringLiteral("a segment time out of range");
            if (ms < 0)
                return {}; // before the presentation began
            s.sequence = qint64(ms);
        } else {
            s.sequence = out.segments.size();
        }
        out.targetDuration = std::max(out.targetDuration, s.duration);
        out.segments.append(s);
        return {};
    };

    const auto secondsOf = [this](const Span& span) { return double(span.length) / double(timescale); };
    if (form == Base) { // the whole resource: the period's length when known
        const double seconds = w.periodEnd >= 0 ? std::max(0.0, w.periodEnd - w.periodStart) : 0;
        return room > 0 ? append(base, {}, {0, presentationTimeOffset, 0}, seconds)
                        : QStringLiteral("more than %1 segments").arg(MaxSegments);
    }

    QList<Span> spans;
    QString why;
    if (!timeline.isEmpty())
        why = timelineSpans(*this, w, room, spans);
    else if (form == Template)
        why = durationSpans(*this, w, room, spans);
    else // a list without a timeline: one span per address
        for (qint64 k = 0; k < segmentUrls.size() && k < room; ++k) {
            Span s{startNumber, 0, duration};
            if (__builtin_mul_overflow(k, duration, &s.time) || __builtin_add_overflow(s.time, presentationTimeOffset, &s.time))
                return QStringLiteral("a segment time or number out of range");
            spans.append(s);
        }
    if (!why.isEmpty())
        return why;

    if (form == List) {
        if (segmentUrls.size() > room)
            return QStringLiteral("more than %1 segments").arg(MaxSegments);
        for (qsizetype k = 0; k < segmentUrls.size() && k < spans.size(); ++k) {
            const DashSegmentUrl& u = segmentUrls[k];
            HlsByteRange range;
            if (!u.mediaRange.isEmpty()) {
                const auto r = rangeOf(u.mediaRange);
                if (!r)
                    return QStringLiteral("a bad byte range: ") + u.mediaRange;
                range = *r;
            }
            if (const QString problem = append(base.resolved(QUrl(u.media)), range, spans[k], secondsOf(spans[k])); !problem.isEmpty())
                return problem;
        }
        return {};
    }
    for (const Span& span : std::as_const(spans)) {
        const auto name = fill(media, representationId, bandwidth, span.number, span.time);
        if (!name)
            return QStringLiteral("a bad template: ") + media;
        if (const QString problem = append(base.resolved(QUrl(*name)), {}, span, secondsOf(span)); !problem.isEmpty())
            return problem;
    }
    return {};
}
