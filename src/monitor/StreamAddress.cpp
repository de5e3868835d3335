#include "monitor/StreamAddress.h"

#include "monitor/TextScan.h"

#include <array>

namespace {

std::string_view withoutQuery(std::string_view url)
{
    return url.substr(0, url.find_first_of("?#"));
}

std::string extensionOf(std::string_view url)
{
    const std::string_view path = withoutQuery(url);
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : TextScan::lowerAscii(name.substr(dot + 1));
}

} // namespace

namespace StreamAddress {

bool IsStream(std::string_view url)
{
    const std::string extension = extensionOf(url);
    return extension == "m3u8" || extension == "mpd";
}

bool IsStreamContentType(std::string_view contentType)
{
    static constexpr std::array<std::string_view, 4> Types = {
        "application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl", "application/dash+xml"};
    const std::string type =
        TextScan::lowerAscii(TextScan::trimBlanks(contentType.substr(0, contentType.find(';'))));
    for (std::string_view t : Types) {
        if (type == t)
            return true;
    }
    return false;
}

bool IsSegment(std::string_view url)
{
    static constexpr std::array<std::string_view, 12> Extensions = {
        "ts", "m4s", "aac", "m4a", "m4v", "mp4", "cmfv", "cmfa", "fmp4", "mp3", "webm", "vtt"};
    const std::string extension = extensionOf(url);
    for (std::string_view e : Extensions) {
        if (extension == e)
            return true;
    }
    const std::string lower = TextScan::lowerAscii(withoutQuery(url));
    return TextScan::contains(lower.substr(lower.rfind('/') + 1), "init");
}

std::string FolderOf(std::string_view url)
{
    const std::string_view path = withoutQuery(url);
    const auto slash = path.rfind('/');
    return TextScan::lowerAscii(slash == std::string_view::npos ? path : path.substr(0, slash + 1));
}

} // namespace StreamAddress
