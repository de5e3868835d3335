#include "monitor/MhSocketManager.h"

#include "monitor/TextScan.h"

namespace {

// Socket keys are numbers here; a socket's key text is its number in decimal, so the two
// name the same entries.
std::string lookup(const std::unordered_map<std::int32_t, std::string>& map, std::int32_t socket)
{
    const auto it = map.find(socket);
    return it == map.end() ? std::string() : it->second;
}

} // namespace

void MhSocketManager::RegisterSocketUrl(std::int32_t socket, std::string_view url)
{
    m_urlBySocket.try_emplace(socket, url);
    m_socketByUrl.try_emplace(TextScan::lowerAscii(url), socket);
}

void MhSocketManager::RegisterSocketType(std::int32_t socket, std::string_view contentType)
{
    m_typeBySocket.try_emplace(socket, TextScan::trimBlanks(contentType));
}

std::string MhSocketManager::UrlOfSocket(std::int32_t socket) const
{
    return lookup(m_urlBySocket, socket);
}

std::string MhSocketManager::TypeOfUrl(std::string_view url) const
{
    const auto it = m_socketByUrl.find(TextScan::lowerAscii(url));
    return it == m_socketByUrl.end() ? std::string() : lookup(m_typeBySocket, it->second);
}

void MhSocketManager::ForgetUrl(std::string_view url)
{
    const auto it = m_socketByUrl.find(TextScan::lowerAscii(url));
    if (it == m_socketByUrl.end())
        return;
    m_urlBySocket.erase(it->second);
    m_typeBySocket.erase(it->second);
    m_socketByUrl.erase(it);
}
