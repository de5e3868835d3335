// Fuzz target over the join of a subtitle rendition's WebVTT segments, as servers send them
// (segments split at NUL bytes). The joined file must stay one plain WebVTT text: its one
// header first, line ends plain, blocks apart by one blank line, never larger than what
// came in by more than the header and the separators.
#include "download/stream/WebVttJoin.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> segments = input.split('\0');
    const QByteArray joined = WebVttJoin::join(segments);
    check(joined.startsWith("WEBVTT\n\n"));
    check(!joined.contains('\r'));
    check(!joined.contains("\n\n\n"));
    check(joined.size() <= 8 + 3 * input.size());
    // Joined again, it is what it was: nothing of a segment's own header survives as a cue.
    check(WebVttJoin::join({joined}) == joined);
    return 0;
}
