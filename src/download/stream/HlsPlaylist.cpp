#include "download/stream/HlsPlaylist.h"

#include "download/NetworkRequests.h"

#include <QHash>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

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

constexpr qint64 MaxOffset = std::numeric_limits<qint64>::max();
// A longer segment or target duration than a day is no stream's.
constexpr double MaxSeconds = 86400;

// Reads one playlist text; the first refused value ends it with its reason.
struct Reader {
    QUrl base;
    QString problem;

    bool refuse(const QString& why)
    {
        if (problem.isEmpty())
            problem = why;
        return false;
    }

    // "<length>[@<offset>]": length above 0, offset not below 0, their sum in range.
    // Without an offset, `range.offset` is -1: it follows the previous range, settled later.
    bool byteRange(QStringView text, HlsByteRange& range)
    {
        const qsizetype at = text.indexOf(u'@');
        bool ok = false;
        range.length = text.left(at < 0 ? text.size() : at).trimmed().toLongLong(&ok);
        if (!ok || range.length <= 0)
            return refuse(QStringLiteral("invalid byte range \"%1\"").arg(text.left(40)));
        range.offset = -1;
        if (at >= 0) {
            range.offset = text.mid(at + 1).trimmed().toLongLong(&ok);
            if (!ok || range.offset < 0 || range.offset > MaxOffset - range.length)
                return refuse(QStringLiteral("invalid byte range \"%1\"").arg(text.left(40)));
        }
        return true;
    }

    // A reference of the text resolved against the playlist's address; only http and https.
    bool address(const QString& reference, const char* what, QUrl& uri)
    {
        uri = base.resolved(QUrl(reference));
        if (const QString why = NetworkRequests::refusal(uri); !why.isEmpty())
            return refuse(QStringLiteral("%1: %2").arg(QLatin1String(what), why));
        return true;
    }

    bool seconds(QStringView text, const char* what, double& value)
    {
        bool ok = false;
        value = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0 || value > MaxSeconds)
            return refuse(QStringLiteral("invalid %1 \"%2\"").arg(QLatin1String(what), text.left(40)));
        return true;
    }

    bool key(const QHash<QString, QString>& a, HlsKey& key)
    {
        key.method = a.value(QStringLiteral("METHOD"));
        key.keyFormat = a.value(QStringLiteral("KEYFORMAT"));
        if (key.method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0 || key.isProtected())
            return true; // nothing of it is ever fetched
        if (!a.contains(QStringLiteral("URI")))
            return refuse(QStringLiteral("a key without an address"));
        if (a.contains(QStringLiteral("IV"))) {
            key.iv = a.value(QStringLiteral("IV")).toLatin1();
            if (!HlsKey::isValidIv(key.iv))
                return refuse(QStringLiteral("invalid IV \"%1\"").arg(QString::fromLatin1(key.iv.left(40))));
        }
        return address(a.value(QStringLiteral("URI")), "key", key.uri);
    }
};

} // namespace

bool HlsKey::isValidIv(QByteArrayView iv)
{
    if (iv.size() != 34 || iv[0] != '0' || (iv[1] != 'x' && iv[1] != 'X'))
        return false;
    return std::all_of(iv.begin() + 2, iv.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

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

std::optional<HlsPlaylist> HlsPlaylist::parse(const QByteArray& text, const QUrl& address, QString* problem)
{
    // A line ends at LF, CR or CR LF: a value never carries a line of its own into what is
    // written from it.
    QString all = QString::fromUtf8(text);
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(u'\r', u'\n');
    const QList<QStringView> lines = QStringView(all).split(u'\n');
    if (lines.isEmpty() || !lines.first().trimmed().startsWith(QLatin1String("#EXTM3U")))
        return std::nullopt;

    Reader reader{address, {}};
    const auto refused = [&]() -> std::optional<HlsPlaylist> {
        if (problem)
            *problem = reader.problem;
        return std::nullopt;
    };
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
            QUrl uri;
            if (!reader.address(line.toString(), variantPending ? "variant" : "segment", uri))
                return refused();
            if (variantPending) {
                pendingVariant.uri = uri;
                playlist.master.variants.append(pendingVariant);
                variantPending = false;
                continue;
            }
            if (nextDuration < 0) {
                reader.refuse(QStringLiteral("a segment without a duration"));
                return refused();
            }
            if (!sequenceStarted) {
                sequence = media.mediaSequence;
                sequenceStarted = true;
            }
            if (sequence == std::numeric_limits<qint64>::max()) {
                reader.refuse(QStringLiteral("the media sequence runs out of numbers"));
                return refused();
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
        bool ok = true;
        if (tag == QLatin1String("#EXT-X-STREAM-INF")) {
            const auto a = attributesOf(value);
            pendingVariant = {};
            pendingVariant.bandwidth = std::max<qint64>(0, a.value(QStringLiteral("BANDWIDTH")).toLongLong());
            pendingVariant.averageBandwidth = std::max<qint64>(0, a.value(QStringLiteral("AVERAGE-BANDWIDTH")).toLongLong());
            const QStringList size = a.value(QStringLiteral("RESOLUTION")).split(u'x');
            if (size.size() == 2) {
                pendingVariant.width = std::max(0, size[0].toInt());
                pendingVariant.height = std::max(0, size[1].toInt());
            }
            pendingVariant.codecs = a.value(QStringLiteral("CODECS"));
            pendingVariant.audioGroup = a.value(QStringLiteral("AUDIO"));
            pendingVariant.subtitleGroup = a.value(QStringLiteral("SUBTITLES"));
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
                ok = reader.address(a.value(QStringLiteral("URI")), "rendition", r.uri);
            playlist.master.renditions.append(r);
            playlist.isMaster = true;
        } else if (tag == QLatin1String("#EXT-X-I-FRAME-STREAM-INF")) {
            const auto a = attributesOf(value);
            QUrl uri;
            if (a.contains(QStringLiteral("URI")) && (ok = reader.address(a.value(QStringLiteral("URI")), "I-frame playlist", uri)))
                playlist.master.iFramePlaylists.append(uri);
            playlist.isMaster = true;
        } else if (tag == QLatin1String("#EXT-X-SESSION-KEY")) {
            HlsKey k;
            ok = reader.key(attributesOf(value), k);
            // As in a media playlist, a key of method NONE is no key.
            if (ok && k.method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0)
                playlist.master.sessionKeys.append(k);
        } else if (tag == QLatin1String("#EXTINF")) {
            ok = reader.seconds(value.left(value.indexOf(u',')), "duration", nextDuration);
        } else if (tag == QLatin1String("#EXT-X-TARGETDURATION")) {
            ok = reader.seconds(value, "target duration", media.targetDuration);
        } else if (tag == QLatin1String("#EXT-X-MEDIA-SEQUENCE")) {
            media.mediaSequence = value.trimmed().toLongLong(&ok);
            if (!ok || media.mediaSequence < 0)
                ok = reader.refuse(QStringLiteral("invalid media sequence \"%1\"").arg(value.left(40)));
        } else if (tag == QLatin1String("#EXT-X-ENDLIST")) {
            media.endList = true;
        } else if (tag == QLatin1String("#EXT-X-BYTERANGE")) {
            // Without an offset the range follows the previous one of its resource,
            // settled below once every address is known.
            ok = reader.byteRange(value, nextRange);
        } else if (tag == QLatin1String("#EXT-X-KEY")) {
            HlsKey k;
            ok = reader.key(attributesOf(value), k);
            if (k.method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
                key = -1;
            } else {
                media.keys.append(k);
                key = int(media.keys.size() - 1);
            }
        } else if (tag == QLatin1String("#EXT-X-MAP")) {
            const auto a = attributesOf(value);
            HlsSection s;
            ok = reader.address(a.value(QStringLiteral("URI")), "init section", s.uri);
            if (ok && a.contains(QStringLiteral("BYTERANGE"))) {
                ok = reader.byteRange(a.value(QStringLiteral("BYTERANGE")), s.range);
                s.range.offset = std::max<qint64>(0, s.range.offset);
            }
            media.sections.append(s);
            section = int(media.sections.size() - 1);
        }
        if (!ok)
            return refused();
    }
    // Ranges without an offset continue where the previous range of their resource ended.
    QHash<QString, qint64> ends;
    for (HlsSegment& s : media.segments) {
        if (!s.range.isSet())
            continue;
        const QString resource = s.uri.toString();
        if (s.range.offset < 0)
            s.range.offset = ends.value(resource, 0);
        if (s.range.offset > MaxOffset - s.range.length) {
            reader.refuse(QStringLiteral("a byte range past the end of numbers"));
            return refused();
        }
        ends.insert(resource, s.range.offset + s.range.length);
    }
    return playlist;
}
