#pragma once

#include "download/stream/HlsPlaylist.h"

#include <QByteArray>
#include <functional>

// The playlist that ffmpeg joins: the fetched segments by their local names, each key
// line naming the local key file with an explicit IV (the sequence number when the
// original gave none, as a player would use), init sections by their local names, and an
// end, so the result is always a finished file.
namespace HlsLocalPlaylist {

using Included = std::function<bool(const HlsSegment&)>;

// Only the segments for which `included` holds, in their order.
QByteArray text(const HlsMediaPlaylist& fetched, const Included& included);

// The IV a segment is decrypted with.
QByteArray ivOf(const HlsKey& key, qint64 sequence);

} // namespace HlsLocalPlaylist
