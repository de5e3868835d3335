#include "download/stream/DashManifest.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// Where a representation's kind comes from: its own mime type, else its adaptation set's
// mime type or content type.
QString kindOf(const QString& mimeType, const QString& contentType)
{
    if (mimeType.startsWith(QLatin1String("video/")) || contentType == QLatin1String("video"))
        return QStringLiteral("video");
    if (mimeType.startsWith(QLatin1String("audio/")) || contentType == QLatin1String("audio"))
        return QStringLiteral("audio");
    return {};
}

// What one SegmentTemplate, SegmentList or SegmentBase says: its attributes (an
// Initialization child's as "init.sourceURL" and "init.range"), its timeline and its
// addresses. A lower level inherits what it does not say itself.
struct SegmentInfo {
    QHash<QString, QString> attributes;
    std::optional<QList<DashTimelineEntry>> timeline;
    std::optional<QList<DashSegmentUrl>> urls;

    void inherit(const SegmentInfo& upper)
    {
        for (auto it = upper.attributes.cbegin(); it != upper.attributes.cend(); ++it) {
            if (!attributes.contains(it.key()))
                attributes.insert(it.key(), it.value());
        }
        if (!timeline)
            timeline = upper.timeline;
        if (!urls)
            urls = upper.urls;
    }
    qint64 number(const QString& name, qint64 fallback) const
    {
        bool ok = false;
        const qint64 n = attributes.value(name).toLongLong(&ok);
        return ok ? n : fallback;
    }
};

// What a level of the manifest (Period, AdaptationSet, Representation) says about where
// its segments are.
struct Level {
    QUrl base;
    SegmentInfo segmentTemplate;
    SegmentInfo segmentList;
    SegmentInfo segmentBase;

    void inherit(const Level& upper)
    {
        segmentTemplate.inherit(upper.segmentTemplate);
        segmentList.inherit(upper.segmentList);
        segmentBase.inherit(upper.segmentBase);
    }
};

struct PendingRepresentation {
    DashRepresentation info;
    Level level;
};

class Reader {
public:
    Reader(const QByteArray& text, const QUrl& address)
        : m_xml(text)
        , m_address(address)
    {
    }

    std::optional<DashManifest> read()
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("MPD"))
            return std::nullopt;
        readMpd();
        if (m_xml.hasError())
            return std::nullopt;
        return m_manifest;
    }

private:
    // Skips the current element, noting protection anywhere inside it.
    void skip()
    {
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                if (m_xml.name() == QLatin1String("ContentProtection"))
                    m_manifest.isProtected = true;
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
    }

    QString attribute(QLatin1StringView name) const { return m_xml.attributes().value(name).toString(); }

    // A BaseURL resolved against the level above (the levels come in that order); the
    // first of several is taken.
    void readBase(QUrl& base, bool& seen)
    {
        const QString text = m_xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        if (!seen)
            base = base.resolved(QUrl(text));
        seen = true;
    }

    void readSegmentInfo(SegmentInfo& info)
    {
        for (const QXmlStreamAttribute& a : m_xml.attributes())
            info.attributes.insert(a.name().toString(), a.value().toString());
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("Initialization")) {
                info.attributes.insert(QStringLiteral("init.sourceURL"), attribute(QLatin1StringView("sourceURL")));
                info.attributes.insert(QStringLiteral("init.range"), attribute(QLatin1StringView("range")));
                skip();
            } else if (name == QLatin1String("SegmentTimeline")) {
                info.timeline.emplace();
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == QLatin1String("S"))
                        info.timeline->append(entryOf(m_xml.attributes()));
                    skip();
                }
            } else if (name == QLatin1String("SegmentURL")) {
                if (!info.urls)
                    info.urls.emplace();
                info.urls->append({attribute(QLatin1StringView("media")), attribute(QLatin1StringView("mediaRange"))});
                skip();
            } else {
                skip();
            }
        }
    }

    static DashTimelineEntry entryOf(const QXmlStreamAttributes& a)
    {
        DashTimelineEntry e;
        bool ok = false;
        const qint64 t = a.value(QLatin1String("t")).toLongLong(&ok);
        e.t = ok && t >= 0 ? t : -1;
        e.d = a.value(QLatin1String("d")).toLongLong();
        const qint64 r = a.value(QLatin1String("r")).toLongLong();
        e.r = r < 0 ? -1 : r;
        return e;
    }

    // A SegmentTemplate, SegmentList or SegmentBase of the current level; false for any
    // other element.
    bool readSegments(Level& level)
    {
        const auto name = m_xml.name();
        if (name == QLatin1String("SegmentTemplate"))
            readSegmentInfo(level.segmentTemplate);
        else if (name == QLatin1String("SegmentList"))
            readSegmentInfo(level.segmentList);
        else if (name == QLatin1String("SegmentBase"))
            readSegmentInfo(level.segmentBase);
        else
            return false;
        return true;
    }

    void readMpd()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        m_manifest.dynamic = a.value(QLatin1String("type")) == QLatin1String("dynamic");
        if (const auto d = DashManifest::parseDuration(a.value(QLatin1String("mediaPresentationDuration"))))
            m_manifest.duration = *d;
        if (const auto d = DashManifest::parseDuration(a.value(QLatin1String("timeShiftBufferDepth"))))
            m_manifest.timeShiftDepth = *d;
        if (const auto d = DashManifest::parseDuration(a.value(QLatin1String("minimumUpdatePeriod"))))
            m_manifest.updatePeriod = *d;
        m_manifest.availabilityStart
            = QDateTime::fromString(a.value(QLatin1String("availabilityStartTime")).toString(), Qt::ISODateWithMs);
        QUrl base = m_address;
        bool seenBase = false;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("BaseURL"))
                readBase(base, seenBase);
            else if (name == QLatin1String("Period"))
                readPeriod(base);
            else if (name == QLatin1String("ContentProtection")) {
                m_manifest.isProtected = true;
                skip();
            } else
                skip();
        }
        if (!m_manifest.periods.isEmpty())
            m_manifest.periods.first().start = std::max(0.0, m_manifest.periods.first().start);
        for (const DashPeriod& p : std::as_const(m_manifest.periods)) {
            if (!p.video.isEmpty() || !p.audio.isEmpty()) {
                m_manifest.video = p.video;
                m_manifest.audio = p.audio;
                break;
            }
        }
    }

    void readPeriod(const QUrl& upperBase)
    {
        DashPeriod period;
        const QXmlStreamAttributes a = m_xml.attributes();
        if (const auto start = DashManifest::parseDuration(a.value(QLatin1String("start"))))
            period.start = *start;
        else if (!m_manifest.periods.isEmpty() && m_manifest.periods.last().duration >= 0)
            period.start = m_manifest.periods.last().start + m_manifest.periods.last().duration;
        else if (!m_manifest.periods.isEmpty())
            period.start = m_manifest.periods.last().start;
        if (const auto d = DashManifest::parseDuration(a.value(QLatin1String("duration"))))
            period.duration = *d;
        Level level;
        level.base = upperBase;
        bool seenBase = false;
        QList<PendingRepresentation> found;
        QList<QString> kinds;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("BaseURL"))
                readBase(level.base, seenBase);
            else if (name == QLatin1String("AdaptationSet"))
                readAdaptationSet(level.base, found, kinds);
            else if (!readSegments(level))
                skip();
        }
        // Segment information is inherited whatever the order it came in.
        for (qsizetype i = 0; i < found.size(); ++i) {
            PendingRepresentation& r = found[i];
            r.level.inherit(level);
            r.info.addressing = addressingOf(r.info, r.level);
            if (kinds[i] == QLatin1String("video"))
                period.video.append(r.info);
            else if (kinds[i] == QLatin1String("audio"))
                period.audio.append(r.info);
        }
        m_manifest.periods.append(period);
    }

    void readAdaptationSet(const QUrl& upperBase, QList<PendingRepresentation>& found, QList<QString>& kinds)
    {
        const QString setMime = attribute(QLatin1StringView("mimeType"));
        const QString setContentType = attribute(QLatin1StringView("contentType"));
        const QString setLanguage = attribute(QLatin1StringView("lang"));
        const QString setCodecs = attribute(QLatin1StringView("codecs"));
        Level level;
        level.base = upperBase;
        bool seenBase = false;
        QList<PendingRepresentation> own;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("BaseURL")) {
                readBase(level.base, seenBase);
            } else if (name == QLatin1String("ContentProtection")) {
                m_manifest.isProtected = true;
                skip();
            } else if (name == QLatin1String("Representation")) {
                own.append(readRepresentation(level.base));
            } else if (!readSegments(level)) {
                skip();
            }
        }
        for (PendingRepresentation& r : own) {
            r.level.inherit(level);
            kinds.append(kindOf(r.info.mimeType.isEmpty() ? setMime : r.info.mimeType, setContentType));
            if (r.info.mimeType.isEmpty())
                r.info.mimeType = setMime;
            if (r.info.language.isEmpty())
                r.info.language = setLanguage;
            if (r.info.codecs.isEmpty())
                r.info.codecs = setCodecs;
            found.append(r);
        }
    }

    PendingRepresentation readRepresentation(const QUrl& upperBase)
    {
        PendingRepresentation r;
        r.level.base = upperBase;
        const QXmlStreamAttributes a = m_xml.attributes();
        r.info.id = a.value(QLatin1String("id")).toString();
        r.info.mimeType = a.value(QLatin1String("mimeType")).toString();
        r.info.codecs = a.value(QLatin1String("codecs")).toString();
        r.info.language = a.value(QLatin1String("lang")).toString();
        r.info.bandwidth = a.value(QLatin1String("bandwidth")).toLongLong();
        r.info.width = a.value(QLatin1String("width")).toInt();
        r.info.height = a.value(QLatin1String("height")).toInt();
        bool seenBase = false;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("BaseURL")) {
                readBase(r.level.base, seenBase);
            } else if (name == QLatin1String("ContentProtection")) {
                m_manifest.isProtected = true;
                skip();
            } else if (!readSegments(r.level)) {
                skip();
            }
        }
        return r;
    }

    // A template with media at any level, else a list with addresses, else the base
    // resource as a whole.
    static DashAddressing addressingOf(const DashRepresentation& r, const Level& level)
    {
        DashAddressing a;
        a.base = level.base;
        a.representationId = r.id;
        a.bandwidth = r.bandwidth;
        const SegmentInfo* info = &level.segmentBase;
        if (level.segmentTemplate.attributes.contains(QStringLiteral("media"))) {
            a.form = DashAddressing::Template;
            info = &level.segmentTemplate;
            a.media = info->attributes.value(QStringLiteral("media"));
        } else if (level.segmentList.urls && !level.segmentList.urls->isEmpty()) {
            a.form = DashAddressing::List;
            info = &level.segmentList;
            a.segmentUrls = *info->urls;
        }
        a.timescale = info->number(QStringLiteral("timescale"), 1);
        a.duration = info->number(QStringLiteral("duration"), 0);
        a.startNumber = info->number(QStringLiteral("startNumber"), 1);
        a.presentationTimeOffset = info->number(QStringLiteral("presentationTimeOffset"), 0);
        if (a.form != DashAddressing::Base && info->timeline)
            a.timeline = *info->timeline;
        a.initialization = info->attributes.value(QStringLiteral("init.sourceURL"));
        if (a.form == DashAddressing::Template && info->attributes.contains(QStringLiteral("initialization")))
            a.initialization = info->attributes.value(QStringLiteral("initialization"));
        a.initializationRange = info->attributes.value(QStringLiteral("init.range"));
        return a;
    }

    QXmlStreamReader m_xml;
    QUrl m_address;
    DashManifest m_manifest;
};

} // namespace

std::optional<double> DashManifest::parseDuration(QStringView text)
{
    if (!text.startsWith(u'P'))
        return std::nullopt;
    double total = 0;
    bool inTime = false;
    bool any = false;
    qsizetype start = 1;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'T') {
            if (i != start)
                return std::nullopt;
            inTime = true;
            start = i + 1;
            continue;
        }
        if (c.isDigit() || c == u'.')
            continue;
        bool ok = false;
        const double n = text.mid(start, i - start).toDouble(&ok);
        if (!ok || !(n >= 0) || n > 1e12)
            return std::nullopt;
        double unit = 0;
        if (!inTime && c == u'Y') unit = 365 * 86400.0;
        else if (!inTime && c == u'M') unit = 30 * 86400.0;
        else if (!inTime && c == u'W') unit = 7 * 86400.0;
        else if (!inTime && c == u'D') unit = 86400;
        else if (inTime && c == u'H') unit = 3600;
        else if (inTime && c == u'M') unit = 60;
        else if (inTime && c == u'S') unit = 1;
        else return std::nullopt;
        total += n * unit;
        any = true;
        start = i + 1;
    }
    if (!any || start != text.size())
        return std::nullopt;
    return total;
}

std::optional<DashManifest> DashManifest::parse(const QByteArray& text, const QUrl& address)
{
    return Reader(text, address).read();
}

DashManifest::Segments DashManifest::segmentsOf(Kind kind, int index, const QDateTime& now) const
{
    Segments out;
    out.playlist.endList = !dynamic;
    const QList<DashRepresentation>& offered = kind == Video ? video : audio;
    if (index < 0 || index >= offered.size()) {
        out.problem = QStringLiteral("no such representation");
        return out;
    }
    const QString id = offered[index].id;
    DashWindow window;
    window.live = dynamic;
    window.depth = timeShiftDepth;
    if (dynamic && availabilityStart.isValid() && now.isValid())
        window.now = double(availabilityStart.msecsTo(now)) / 1000;
    for (qsizetype p = 0; p < periods.size(); ++p) {
        const DashPeriod& period = periods[p];
        const QList<DashRepresentation>& list = kind == Video ? period.video : period.audio;
        if (list.isEmpty())
            continue;
        const DashRepresentation* chosen = &list[std::min<qsizetype>(index, list.size() - 1)];
        for (const DashRepresentation& r : list) {
            if (r.id == id) {
                chosen = &r;
                break;
            }
        }
        window.periodStart = period.start;
        window.periodEnd = -1;
        if (p + 1 < periods.size() && periods[p + 1].start > period.start)
            window.periodEnd = periods[p + 1].start;
        else if (period.duration >= 0)
            window.periodEnd = period.start + period.duration;
        else if (p + 1 == periods.size() && duration >= 0)
            window.periodEnd = duration;
        if (window.live && window.now >= 0 && window.now < period.start)
            break; // not begun yet
        out.problem = chosen->addressing.appendTo(out.playlist, window);
        if (!out.problem.isEmpty())
            return out;
    }
    if (!out.playlist.segments.isEmpty())
        out.playlist.mediaSequence = out.playlist.segments.first().sequence;
    return out;
}
