// Fuzz target over the HLS playlist reader: any text a server sends, read against a fixed
// playlist address. What it accepts must be safe to use as it is: only http and https
// addresses, IVs of the one form, byte ranges inside the numbers, durations that are numbers.
#include "download/stream/HlsPlaylist.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void checkAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    check((scheme == u"http" || scheme == u"https") && !url.host().isEmpty());
}

void checkRange(const HlsByteRange& range)
{
    if (!range.isSet())
        return;
    check(range.length > 0 && range.offset >= 0 && range.offset <= std::numeric_limits<qint64>::max() - range.length);
}

void checkKeys(const QList<HlsKey>& keys)
{
    for (const HlsKey& key : keys) {
        check(key.iv.isEmpty() || HlsKey::isValidIv(key.iv));
        if (!key.isProtected())
            checkAddress(key.uri);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto playlist = HlsPlaylist::parse(text, QUrl(QStringLiteral("https://media.example/live/index.m3u8")));
    if (!playlist)
        return 0;
    const HlsMasterPlaylist& master = playlist->master;
    for (const HlsVariant& v : master.variants) {
        checkAddress(v.uri);
        check(v.width >= 0 && v.height >= 0 && v.bandwidth >= 0);
    }
    for (const HlsRendition& r : master.renditions)
        check(r.uri.isEmpty() || (r.uri.scheme() == u"http" || r.uri.scheme() == u"https"));
    checkKeys(master.sessionKeys);
    const HlsMediaPlaylist& media = playlist->media;
    checkKeys(media.keys);
    check(std::isfinite(media.targetDuration) && media.targetDuration >= 0);
    for (const HlsSection& s : media.sections) {
        checkAddress(s.uri);
        checkRange(s.range);
    }
    qint64 previous = -1;
    for (const HlsSegment& s : media.segments) {
        checkAddress(s.uri);
        checkRange(s.range);
        check(std::isfinite(s.duration) && s.duration >= 0);
        check(s.sequence > previous && s.sequence >= 0);
        check(s.key < media.keys.size() && s.section < media.sections.size());
        previous = s.sequence;
    }
    check(std::isfinite(media.duration()));
    return 0;
}
