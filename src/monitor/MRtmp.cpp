#include "monitor/MRtmp.h"

#include "monitor/PacketText.h"
#include "monitor/TextScan.h"

namespace {

constexpr std::string_view ConnectMarker = "connect.?";
constexpr std::string_view FlashVerMarker = "flashVer";
constexpr std::string_view PlayMarker = ".play";
// From "connect.?" to the value of app: the rest of the transaction id (7), the object
// marker (1), the length and name of app (2 + 3), the string marker (1), the value's
// length (2).
constexpr std::size_t AppOffset = 25;
// The two length bytes of the property name flashVer.
constexpr std::size_t FlashVerLengthBytes = 2;
// From ".play" to the stream name: ".play" (5), number marker and transaction id (9),
// null (1), string marker (1), the name's length (2).
constexpr std::size_t PlayPathOffset = 18;

bool isRtmpPort(std::string_view text)
{
    return PacketText::RemotePort(text) == MRtmp::RtmpPort;
}

} // namespace

bool MRtmp::ParseRtmpConnect(std::string_view text, std::string& app)
{
    app.clear();
    if (!isRtmpPort(text))
        return false;
    const auto p = TextScan::find(text, ConnectMarker);
    const auto f = TextScan::find(text, FlashVerMarker);
    if (p == std::string_view::npos || f == std::string_view::npos)
        return false;
    // A name between the two offsets that cannot exist means no connect we understand.
    if (f < p + AppOffset + FlashVerLengthBytes)
        return false;
    app = text.substr(p + AppOffset, f - FlashVerLengthBytes - (p + AppOffset));
    if (app.empty() || app.back() != '/')
        app.push_back('/');
    return true;
}

bool MRtmp::ParseRtmpPlay(std::string_view text, std::string& playPath)
{
    playPath.clear();
    if (!isRtmpPort(text))
        return false;
    const auto s = TextScan::find(text, PlayMarker);
    if (s == std::string_view::npos)
        return false;
    if (s + PlayPathOffset < text.size())
        playPath = text.substr(s + PlayPathOffset);
    return true;
}

bool MRtmp::DetectRtmp(std::string_view text, std::string& url, std::string& playPath)
{
    url.clear();
    std::string found;
    if (ParseRtmpConnect(text, found) && !found.empty()) {
        m_appByServer.try_emplace(std::string(PacketText::RemoteAddress(text)), found);
        return false;
    }
    if (ParseRtmpPlay(text, found) && !found.empty()) {
        const std::string server(PacketText::RemoteAddress(text));
        const auto app = m_appByServer.find(server);
        if (app == m_appByServer.end())
            return false;
        url = "rtmp://" + server + "/" + app->second + found;
        playPath = found;
        return true;
    }
    return false;
}

std::string MRtmp::AppOfServer(std::string_view server) const
{
    const auto app = m_appByServer.find(std::string(server));
    return app == m_appByServer.end() ? std::string() : app->second;
}
