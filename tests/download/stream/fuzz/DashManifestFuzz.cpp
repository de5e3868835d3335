// Fuzz target over the DASH manifest reader: any text a server sends, read against a fixed
// manifest address, with the segments of the first video and audio representation as a
// static and as a live manifest. Every address must be http or https, every count within
// the cap, every length a finite non-negative number, every sequence number non-negative.
#include "download/stream/DashManifest.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        abort();
}

bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

void checkSegments(const DashManifest& manifest, DashManifest::Kind kind, const QDateTime& now)
{
    const auto s = manifest.segmentsOf(kind, 0, now);
    if (!s.problem.isEmpty())
        return;
    check(s.playlist.segments.size() <= DashAddressing::MaxSegments);
    for (const HlsSegment& segment : s.playlist.segments) {
        check(isWebAddress(segment.uri));
        check(segment.sequence >= 0); // the join names pieces by it
        check(std::isfinite(segment.duration) && segment.duration >= 0);
        check(!segment.range.isSet() || (segment.range.offset >= 0 && segment.range.length > 0));
        check(segment.section < s.playlist.sections.size());
    }
    for (const HlsSection& section : s.playlist.sections)
        check(isWebAddress(section.uri));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    auto manifest = DashManifest::parse(text, QUrl(QStringLiteral("https://media.example/vod/stream.mpd")));
    if (!manifest)
        return 0;
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);
    for (const bool live : {false, true}) {
        manifest->dynamic = live;
        checkSegments(*manifest, DashManifest::Video, now);
        checkSegments(*manifest, DashManifest::Audio, now);
    }
    return 0;
}
