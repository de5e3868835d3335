#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Streams made by ffmpeg for the stream tests, each in its own subfolder of a root that a
// StreamServer serves. Sources are SourceSeconds long: a test picture and a tone.
namespace StreamFixtures {

constexpr double SourceSeconds = 6.0;

// master.m3u8 in "hls/": two video-only variants (640x360 and 320x180, 1 s segments) and
// one audio rendition in the variants' audio group.
bool makeHlsMaster(const QString& root, QString* problem);
// master.m3u8 in "renditions/": one 320x180 video variant, two audio renditions in its
// group (English "en", the default, a 440 Hz tone; French "fr", 880 Hz) and an English
// WebVTT subtitle rendition of two cues, SubtitleCues.
bool makeHlsRenditions(const QString& root, QString* problem);
inline const QStringList SubtitleCues{"High tide at dawn", "Low water at dusk"};
// stream.mpd in "dash/languages/": 320x180 video and two audio sets, "en" (64 kbps, a
// 440 Hz tone) and "fr" (96 kbps, the best, 880 Hz).
bool makeDashLanguages(const QString& root, QString* problem);
// index.m3u8 in "fmp4/": audio and video in fragmented MP4, all in one file named by byte
// ranges, its init section (EXT-X-MAP) a range of the same file.
bool makeHlsFmp4Ranged(const QString& root, QString* problem);
// index.m3u8 in "disc/": two runs of SourceSeconds / 2 made apart (320x180 with audio,
// each with timestamps of its own), the second after an EXT-X-DISCONTINUITY.
bool makeHlsDiscontinuity(const QString& root, QString* problem);
// index.m3u8 in "secure/": one media playlist with audio and video, AES-128 with key.bin
// beside it.
bool makeAesHls(const QString& root, QString* problem);
// stream.mpd in "secure/dash/": video at 640x360 and 320x180 and audio, in separate sets.
bool makeDash(const QString& root, QString* problem);
// stream.mpd in "dash/timeline/": video (320x180) and audio, SegmentTemplate with a
// SegmentTimeline and $Number%05d$ names.
bool makeDashTimeline(const QString& root, QString* problem);
// "dash/ondemand/": each representation one file with a global index; list.mpd names its
// fragments as byte ranges (SegmentList), base.mpd the files whole (SegmentBase).
bool makeDashOnDemand(const QString& root, QString* problem);
// index.m3u8 in "protected/": a playlist whose key is SAMPLE-AES (the segments are plain).
bool makeProtectedHls(const QString& root, QString* problem);
// index.m3u8 in "broken/": a segment of "hls/" (made first), then "gone.ts" that is not there.
bool makeBrokenHls(const QString& root, QString* problem);
// Starts ffmpeg writing a live HLS stream in real time into "live/index.m3u8" (1 s
// segments, a window of 6); it runs until killed or for `seconds`.
bool startLiveHls(QProcess& ffmpeg, const QString& root, int seconds, QString* problem);

// Starts ffmpeg writing a live DASH stream in real time into "live-dash/stream.mpd" (1 s
// segments on a timeline, a window of 6); it runs until killed or for `seconds`.
bool startLiveDash(QProcess& ffmpeg, const QString& root, int seconds, QString* problem);
// The same into "live-dash-clock/stream.mpd" with numbered segments of a fixed duration and
// no timeline: which exist follows from the manifest's start time and the clock.
bool startLiveDashByClock(QProcess& ffmpeg, const QString& root, int seconds, QString* problem);

// Whether ffmpeg decodes the whole file without an error message.
bool decodesCleanly(const QString& path, QString* problem);

} // namespace StreamFixtures
