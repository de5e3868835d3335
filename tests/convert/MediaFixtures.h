#pragma once

#include <QString>
#include <QStringList>

// Short media files made by ffmpeg's generated sources, and what ffprobe sees in a file.
namespace MediaFixtures {

// A clip with a test picture (160x120, 25 fps) and a tone, or only the tone when video is
// false; the container follows the file's extension. True when ffmpeg made it.
bool makeClip(const QString& path, double seconds, bool video = true);

// One entry per stream: "video:<codec>:<width>x<height>", "audio:<codec>" or "subtitle:<codec>".
QStringList probeStreams(const QString& path);

// The length ffprobe reports, in seconds; negative when unknown.
double probeDuration(const QString& path);

} // namespace MediaFixtures
