#pragma once

#include <string>
#include <string_view>

// How an HLS or DASH stream and its segments look from their addresses and replies.
// Addresses are compared without their query and fragment, letter case ignored.
namespace StreamAddress {

// A playlist or manifest: the path ends in ".m3u8" or ".mpd".
bool IsStream(std::string_view url);
// application/vnd.apple.mpegurl, application/x-mpegurl, audio/mpegurl or
// application/dash+xml, parameters aside.
bool IsStreamContentType(std::string_view contentType);
// A piece of a stream by its name: .ts, .m4s, .aac, .m4a, .m4v, .mp4, .cmfv, .cmfa,
// .fmp4, .mp3, .webm, .vtt, or an init section.
bool IsSegment(std::string_view url);
// The address up to and including the last "/" of its path, lower-cased.
std::string FolderOf(std::string_view url);

} // namespace StreamAddress
