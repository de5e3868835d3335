#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// RTMP stream detection on packet texts of connections to port 1935. A `connect`
// command names the application of a server; a later `play` on that server names the
// play path, and the two make the stream address. Commands are found in the text form
// of their AMF0 bytes by fixed offsets from two markers each.
class MRtmp {
public:
    static constexpr double RtmpPort = 1935;

    // True for a `play` on a server whose application is known: url becomes
    // "rtmp://" server "/" application play-path and playPath the play path. url is
    // emptied on every call; playPath is written only when the result is true. A
    // `connect` records the server's application (the first one stays) and gives false.
    bool DetectRtmp(std::string_view text, std::string& url, std::string& playPath);

    // True for a `connect` to port 1935 that lists app right before flashVer; app gets
    // the application name ending in "/" (empty when false).
    static bool ParseRtmpConnect(std::string_view text, std::string& app);

    // True for a `play` to port 1935; playPath gets everything after the stream name's
    // length bytes to the end of the text (empty when false).
    static bool ParseRtmpPlay(std::string_view text, std::string& playPath);

    // The application recorded for a server address, or empty.
    std::string AppOfServer(std::string_view server) const;

private:
    std::unordered_map<std::string, std::string> m_appByServer; // AppByServer
};
