#include "download/stream/HlsLocalPlaylist.h"

#include "download/stream/HlsSegmentFetcher.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace HlsLocalPlaylist {

QByteArray ivOf(const HlsKey& key, qint64 sequence)
{
    if (!key.iv.isEmpty())
        return key.iv;
    return "0x" + QByteArray::number(quint64(sequence), 16).rightJustified(32, '0');
}

QByteArray text(const HlsMediaPlaylist& fetched, const Included& included)
{
    double longest = 1;
    for (const HlsSegment& s : fetched.segments)
        longest = std::max(longest, s.duration);
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    out += "#EXT-X-TARGETDURATION:" + QByteArray::number(int(std::ceil(longest))) + '\n';
    int section = -1;
    bool first = true;
    for (const HlsSegment& s : fetched.segments) {
        if (!included(s))
            continue;
        if (first) {
            out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(s.sequence) + '\n';
            first = false;
        }
        if (s.section >= 0 && s.section != section)
            out += "#EXT-X-MAP:URI=\"" + HlsSegmentFetcher::sectionName(fetched.sections[s.section]).toLatin1() + "\"\n";
        section = s.section;
        if (s.key >= 0) {
            const HlsKey& key = fetched.keys[s.key];
            out += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + HlsSegmentFetcher::keyName(key).toLatin1()
                + "\",IV=" + ivOf(key, s.sequence) + '\n';
        } else {
            out += "#EXT-X-KEY:METHOD=NONE\n";
        }
        out += "#EXTINF:" + QByteArray::number(s.duration, 'f', 6) + ",\n";
        out += HlsSegmentFetcher::segmentName(s).toLatin1() + '\n';
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}

std::optional<QString> foreignLine(const QByteArray& text)
{
    static const QList<QRegularExpression> Own = [] {
        const QString segment = QStringLiteral("s[0-9]{8,19}\\.(%1)").arg(HlsSegmentFetcher::segmentExtensions().join(u'|'));
        QList<QRegularExpression> own;
        for (const QString& line : {QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-VERSION:7"),
                                    QStringLiteral("#EXT-X-PLAYLIST-TYPE:VOD"), QStringLiteral("#EXT-X-TARGETDURATION:[0-9]{1,9}"),
                                    QStringLiteral("#EXT-X-MEDIA-SEQUENCE:[0-9]{1,19}"),
                                    QStringLiteral("#EXT-X-MAP:URI=\"i[0-9a-f]{16}\\.mp4\""),
                                    QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k[0-9a-f]{16}\\.key\",IV=0[xX][0-9a-fA-F]{32}"),
                                    QStringLiteral("#EXT-X-KEY:METHOD=NONE"), QStringLiteral("#EXTINF:[0-9]{1,9}\\.[0-9]{6},"), segment,
                                    QStringLiteral("#EXT-X-ENDLIST")})
            own.append(QRegularExpression(QRegularExpression::anchoredPattern(line)));
        return own;
    }();
    const QString all = QString::fromLatin1(text);
    QStringList lines = all.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the last line's end
    for (const QString& line : lines) {
        if (std::none_of(Own.begin(), Own.end(), [&line](const QRegularExpression& re) { return re.match(line).hasMatch(); }))
            return line;
    }
    return std::nullopt;
}

} // namespace HlsLocalPlaylist
