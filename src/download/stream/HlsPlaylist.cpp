#include "download/stream/HlsPlaylist.h"

#include <QHash>

namespace {

// NAME=VALUE pairs separated by commas; quoted values keep their commas.
QHash<QString, QString> attributesOf(QStringView text)
{
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString name = text.mid(i, eq - i).trimmed().toString().toUpper();
        qsizetype j = eq + 1;
        QString value;
        if (j < text.size() && text[j] == u'"') {
            const qsizetype close = text.indexOf(u'"', j + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            value = text.mid(j + 1, end - j - 1).toString();
            j = close < 0 ? text.size() : close + 1;
            const qsizetype comma = text.indexOf(u',', j);
            j = comma < 0 ? text.size() : comma + 1;
        } else {
            const qsizetype comma = text.indexOf(u',', j);
            const qsizetype end = comma < 0 ? text.size() : comma;
            value = text.mid(j, end - j).trimmed().toString();
            j = end + 1;
        }
        attributes.insert(name, value);
        i = j;
    }
    return attributes;
}

// "<length>[@<offset>]"; without an offset the range follows the previous one.
HlsByteRange byteRangeOf(QStringView text, qint64 followingOffset)
{
    HlsByteRange range;
    const qsizetype at = text.indexOf(u'@');
    bool ok = false;
    range.length = text.left(at < 0 ? text.size() : at).toLongLong(&ok);
    if (!ok || range.length < 0)
        return {};
    range.offset = followingOffset;
    if (at >= 0) {
        range.offset = text.mid(at + 1).toLongLong(&ok);
        if (!ok || range.offset < 0)
            return {};
    }
    return range;
}

QUrl resolved(const QUrl& base, const QString& reference)
{
    return base.resolved(QUrl(reference));
}

HlsKey keyOf(const QHash<QString, QString>& a, const QUrl& base)
{
    HlsKey key;
    key.method = a.value(QStringLiteral("METHOD"));
    if (a.contains(QStringLiteral("URI")))
        key.uri = resolved(base, a.value(QStringLiteral("URI")));
    key.iv = a.value(QStringLiteral("IV")).toLatin1();
    key.keyFormat = a.value(QStringLiteral("KEYFORMAT"));
    return key;
}

} // namespace

bool HlsKey::isProtected() const
{
    if (method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
        return false;
    const bool identity = keyFormat.isEmpty() || keyFormat == QLatin1String("identity");
    return method.compare(QLatin1String("AES-128"), Qt::CaseInsensitive) != 0 || !identity;
}

double HlsMediaPlaylist::duration() const
{
    double total = 0;
    for (const HlsSegment& s : segments)
        total += s.duration;
    return total;
}

bool HlsMediaPlaylist::isProtected() const
{
    for (const HlsKey& k : keys) {
        if (k.isProtected())
            return true;
    }
    return false;
}

bool HlsMasterPlaylist::isProtected() const
{
    for (const HlsKey& k : sessionKeys) {
        if (k.isProtected())
            return true;
    }
    return false;
}

std::optional<HlsPlaylist> HlsPlaylist::parse(const QByteArray& text, const QUrl& address)
{
    const QString all = QString::fromUtf8(text);
    const QList<QStringView> lines = QStringView(all).split(u'\n');
    if (lines.isEmpty() || !lines.first().trimmed().startsWith(QLatin1String("#EXTM3U")))
        return std::nullopt;

    HlsPlaylist playlist;
    HlsMediaPlaylist& media = playlist.media;
    double nextDuration = -1; // from #EXTINF, for the next address line
    HlsByteRange nextRange;
    HlsVariant pendingVariant;
    bool variantPending = false;
    int key = -1;
    int section = -1;
    qint64 sequence = 0;
    bool sequenceStarted = false;

    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!line.startsWith(u'#')) {
            const QUrl uri = resolved(address, line.toString());
            if (variantPending) {
                pendingVariant.uri = uri;
                playlist.master.variants.append(pendingVariant);
                variantPending = false;
                continue;
            }
            if (nextDuration < 0)
                return std::nullopt;
            if (!sequenceStarted) {
                sequence = media.mediaSequence;
                sequenceStarted = true;
            }
            HlsSegment segment;
            segment.uri = uri;
            segment.duration = nextDuration;
            segment.sequence = sequence++;
            segment.key = key;
            segment.section = section;
            segment.range = nextRange;
            media.segments.append(segment);
            nextDuration = -1;
            nextRange = {};
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        const QStringView tag = colon < 0 ? line : line.left(colon);
        const QStringView value = colon < 0 ? QStringView() : line.mid(colon + 1);
        if (tag == QLatin1String("#EXT-X-STREAM-INF")) {
            const auto a = attributesOf(value);
            pendingVariant = {};
            pendingVariant.bandwidth = a.value(QStringLiteral("BANDWIDTH")).toLongLong();
            pendingVariant.averageBandwidth = a.value(QStringLiteral("AVERAGE-BANDWIDTH")).toLongLong();
            const QStringList size = a.value(QStringLiteral("RESOLUTION")).split(u'x');
            if (size.size() == 2) {
                pendingVariant.width = size[0].toInt();
                pendingVariant.height = size[1].toInt();
            }
            pendingVariant.codecs = a.value(QStringLiteral("CODECS"));
            pendingVariant.audioGroup = a.value(QStringLiteral("AUDIO"));
            variantPending = true;
            playlist.isMaster = true;
        } else if (tag == QLatin1String("#EXT-X-MEDIA")) {
            const auto a = attributesOf(value);
            HlsRendition r;
            r.type = a.value(QStringLiteral("TYPE"));
            r.groupId = a.value(QStringLiteral("GROUP-ID"));
            r.name = a.value(QStringLiteral("NAME"));
            r.language = a.value(QStringLiteral("LANGUAGE"));
            r.isDefault = a.value(QStringLiteral("DEFAULT")) == QLatin1String("YES");
            if (a.contains(QStringLiteral("URI")))
                r.uri = resolved(address, a.value(QStringLiteral("URI")));
            playlist.master.renditions.append(r);
            playlist.isMaster = true;
        } else if (tag == QLatin1String("#EXT-X-SESSION-KEY")) {
            playlist.master.sessionKeys.append(keyOf(attributesOf(value), address));
        } else if (tag == QLatin1String("#EXTINF")) {
            const QStringView number = value.left(value.indexOf(u','));
            bool ok = false;
            const double d = number.toDouble(&ok);
            if (!ok || d < 0)
                return std::nullopt;
            nextDuration = d;
        } else if (tag == QLatin1String("#EXT-X-TARGETDURATION")) {
            media.targetDuration = value.toDouble();
        } else if (tag == QLatin1String("#EXT-X-MEDIA-SEQUENCE")) {
            media.mediaSequence = value.toLongLong();
        } else if (tag == QLatin1String("#EXT-X-ENDLIST")) {
            media.endList = true;
        } else if (tag == QLatin1String("#EXT-X-BYTERANGE")) {
            // Without an offset the range follows the previous one of its resource,
            // settled below once every address is known.
            nextRange = byteRangeOf(value, -1);
        } else if (tag == QLatin1String("#EXT-X-KEY")) {
            HlsKey k = keyOf(attributesOf(value), address);
            if (k.method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
                key = -1;
            } else {
                media.keys.append(k);
                key = int(media.keys.size() - 1);
            }
        } else if (tag == QLatin1String("#EXT-X-MAP")) {
            const auto a = attributesOf(value);
            HlsSection s;
            s.uri = resolved(address, a.value(QStringLiteral("URI")));
            if (a.contains(QStringLiteral("BYTERANGE")))
                s.range = byteRangeOf(a.value(QStringLiteral("BYTERANGE")), 0);
            media.sections.append(s);
            section = int(media.sections.size() - 1);
        }
    }
    // Ranges without an offset continue where the previous range of their resource ended.
    QHash<QString, qint64> ends;
    for (HlsSegment& s : media.segments) {
        if (!s.range.isSet())
            continue;
        const QString resource = s.uri.toString();
        if (s.range.offset < 0)
            s.range.offset = ends.value(resource, 0);
        ends.insert(resource, s.range.offset + s.range.length);
    }
    return playlist;
}
