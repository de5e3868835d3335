#include "download/stream/HlsLocalPlaylist.h"

#include "download/stream/HlsSegmentFetcher.h"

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

} // namespace HlsLocalPlaylist
