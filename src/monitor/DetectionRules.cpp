#include "monitor/DetectionRules.h"

#include "monitor/PacketText.h"
#include "monitor/StreamAddress.h"
#include "monitor/TextScan.h"

#include <algorithm>
#include <array>

using TextScan::contains;

namespace {

constexpr auto npos = std::string_view::npos;

} // namespace

DetectionRules::DetectionRules()
{
    SetSites();
    SetFileTypes(BuiltInFileTypes);
    m_types.SetContentTypeLeft();
    m_types.SetContentType();
    m_types.SetRegularSuffix();
}

void DetectionRules::SetSites(std::string_view editionSites)
{
    m_allSites = editionSites == "*";
    // A one-character value builds no list: no site word can match then, as a word must be
    // longer than one character.
    m_sites.clear();
    if (editionSites.size() == 1)
        return;
    for (const std::string& piece : TextScan::split(editionSites, ',')) {
        const auto word = TextScan::trimBlanks(piece);
        if (word.size() > 1)
            m_sites.emplace_back(word);
    }
}

void DetectionRules::SetFileTypes(std::string_view monitorFileTypes)
{
    std::vector<std::string> pieces = TextScan::split(monitorFileTypes, ';');
    pieces.pop_back();
    m_fileTypes.clear();
    for (std::string& piece : pieces) {
        if (TextScan::trimBlanks(piece).size() > 2)
            m_fileTypes.push_back(std::move(piece));
    }
}

bool DetectionRules::Filter(std::string_view url)
{
    static constexpr std::array<std::string_view, 9> Endings = {
        ".js", "css", "vbs", "jpg", "gif", "png", "bmp", "swf", "tml"};
    const std::string ending = TextScan::lowerAscii(TextScan::right(url, 3));
    return std::find(Endings.begin(), Endings.end(), ending) != Endings.end();
}

bool DetectionRules::PassesSiteTest(std::string_view text) const
{
    if (m_allSites)
        return true;
    return std::any_of(m_sites.begin(), m_sites.end(),
                       [&](const std::string& word) { return contains(text, word); });
}

bool DetectionRules::HasMonitoredFileType(std::string_view address) const
{
    const std::string lower = TextScan::lowerAscii(address);
    return std::any_of(m_fileTypes.begin(), m_fileTypes.end(),
                       [&](const std::string& type) { return contains(lower, type); });
}

bool DetectionRules::IsKnownVideoRequest(std::string_view address)
{
    const std::string lower = TextScan::lowerAscii(address);
    return contains(lower, "videoplayback?") || (contains(lower, "get_video?") && contains(lower, "youtube"))
        || contains(lower, "getflv");
}

bool DetectionRules::TakeNewAddress(const std::string& address)
{
    if (address == m_lastUrl)
        return false;
    if (m_yield)
        m_yield();
    m_lastUrl = address;
    return true;
}

void DetectionRules::handOff(const std::string& url, const std::string& playPath, bool stream)
{
    if (stream || StreamAddress::IsStream(url)) {
        m_streams.Seen(url);
        if (m_streamHandOff) {
            m_streamHandOff(url);
            return;
        }
    } else if (m_streams.IsSegmentOfRecent(url)) {
        return;
    }
    if (m_handOff)
        m_handOff(url, playPath);
}

void DetectionRules::OnPacket(std::string_view text)
{
    if (!m_enabled)
        return;

    std::string url, playPath;
    if (m_rtmp.DetectRtmp(text, url, playPath)) {
        handOff(url, playPath);
        return;
    }

    const std::int32_t socket = PacketText::SocketNumber(text);
    if (contains(text, "scanscout") || contains(text, "Error")) {
        contentTypeStep(text, socket);
        return;
    }
    if (!PassesSiteTest(text))
        return;

    // The request line is tried once; after an address was registered the redirect is
    // tried again, which ends at the duplicate test when it finds the same target.
    bool tryRequest = true;
    for (;;) {
        std::string address;
        bool redirect = !tryRequest;
        if (tryRequest) {
            tryRequest = false;
            const auto g = TextScan::find(text, "GET /");
            if (g == npos) {
                redirect = true;
            } else {
                const auto h = TextScan::find(text, "HTTP/", g);
                if (h == npos)
                    break;
                // From the slash after "GET " to the character before "HTTP/".
                const auto path = text.substr(g + 4, h - g - 5);
                if (Filter(path))
                    break;
                const auto p = TextScan::find(text, "Host: ");
                if (p == npos)
                    break;
                const auto e = TextScan::find(text, "\r\n", p);
                if (e == npos) {
                    redirect = true;
                } else {
                    address = "http://";
                    address += text.substr(p + 6, e - p - 6);
                    address += path;
                }
            }
        }
        if (redirect) {
            const auto b = TextScan::find(text, "Location: ");
            if (b == npos)
                break;
            const auto c = text.find('\r', b);
            if (c == npos)
                return;
            address = text.substr(b + 10, c - b - 10);
        }

        if (!TakeNewAddress(address))
            break;
        if (HasMonitoredFileType(address) || IsKnownVideoRequest(address) || StreamAddress::IsStream(address)) {
            handOff(address);
            return;
        }
        m_sockets.RegisterSocketUrl(socket, address);
    }
    contentTypeStep(text, socket);
}

void DetectionRules::contentTypeStep(std::string_view text, std::int32_t socket)
{
    const auto t = TextScan::find(text, "Content-Type:");
    if (t == npos)
        return;
    auto value = TextScan::mid(text, t + 14, 15);
    value = TextScan::trimBlanks(value.substr(0, value.find_first_of("\r\n")));
    m_sockets.RegisterSocketType(socket, value);
    // The registry keeps 15 characters; a stream's type needs the whole line.
    const auto line = text.substr(t + 13);
    const bool stream = StreamAddress::IsStreamContentType(line.substr(0, line.find_first_of("\r\n")));
    if (!stream && !m_types.NamesMedia(value))
        return;
    const std::string url = m_sockets.UrlOfSocket(socket);
    if (!url.empty())
        handOff(url, std::string(), stream);
}

void DetectionRules::OnContentTypeNote(std::string_view note)
{
    const auto lineEnd = note.find("\r\n");
    // A note without an address has nothing to offer.
    if (lineEnd == npos || lineEnd == 0)
        return;
    const std::string url(note.substr(0, lineEnd));
    const auto type = note.substr(lineEnd + 2, note.find("\r\n", lineEnd + 2) - (lineEnd + 2));
    const bool stream = StreamAddress::IsStreamContentType(type);
    if (stream || m_types.NamesMedia(type))
        handOff(url, std::string(), stream);
}
