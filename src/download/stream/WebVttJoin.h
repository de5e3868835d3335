#pragma once

#include <QByteArray>
#include <QList>

// The WebVTT segments of a subtitle rendition as one file: one header, the cues of every
// segment in order. Each segment repeats the header (and may carry a timestamp map, which
// only makes sense inside the segmented stream), and a cue that spans a segment boundary
// is repeated in both: it is kept once. Style and region blocks count only before the
// first cue, so those of later segments go.
namespace WebVttJoin {

QByteArray join(const QList<QByteArray>& segments);

} // namespace WebVttJoin
