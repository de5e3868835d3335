#include "monitor/MhSocketManager.h"

#include "monitor/TextScan.h"

namespace {

std::string socketKey(std::int32_t socket)
{
    return std::to_string(socket);
}

std::string lookup(const std::unordered_map<std::string, std::string>& map, const std::string& key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

} // namespace

void MhSocketManager::RegisterSocketUrl(std::int32_t socket, std::string_view url)
{
    const std::string key = socketKey(socket);
    m_urlBySocket.try_emplace(key, url);
    m_socketByUrl.try_emplace(TextScan::lowerAscii(url), key);
}

void MhSocketManager::RegisterSocketType(std::int32_t socket, std::string_view contentType)
{
    m_typeBySocket.try_emplace(socketKey(socket), TextScan::trimBlanks(contentType));
}

std::string MhSocketManager::UrlOfSocket(std::int32_t socket) const
{
    return lookup(m_urlBySocket, socketKey(socket));
}

std::string MhSocketManager::TypeOfUrl(std::string_view url) const
{
    const std::string key = lookup(m_socketByUrl, TextScan::lowerAscii(url));
    return key.empty() ? std::string() : lookup(m_typeBySocket, key);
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
