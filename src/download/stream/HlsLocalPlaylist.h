#pragma once

#include "download/stream/HlsPlaylist.h"

#include <QByteArray>
#include <functional>
#include <optional>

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

// The first line of `text` that is not one `text()` writes (our own tags, and only the
// names of our own pieces: s<sequence>.<extension>, k<hash>.key, i<hash>.mp4); empty when
// there is none. The join reads nothing else.
std::optional<QString> foreignLine(const QByteArray& text);

} // namespace HlsLocalPlaylist
