#include "monitor/MhSocketManager.h"

#include "monitor/TextScan.h"

#include <algorithm>

// Socket keys are numbers here; a socket's key text is its number in decimal, so the two
// name the same entries.

MhSocketManager::MhSocketManager(std::size_t maxSockets)
    : m_max(std::max<std::size_t>(maxSockets, 1))
{
}

const MhSocketManager::Entry* MhSocketManager::find(std::int32_t socket) const
{
    const auto it = m_sockets.find(socket);
    return it == m_sockets.end() ? nullptr : &it->second;
}

MhSocketManager::Entry& MhSocketManager::entry(std::int32_t socket)
{
    if (const auto it = m_sockets.find(socket); it != m_sockets.end()) {
        m_uses.splice(m_uses.begin(), m_uses, it->second.use);
        return it->second;
    }
    if (m_sockets.size() >= m_max)
        erase(m_uses.back());
    m_uses.push_front(socket);
    Entry& made = m_sockets[socket];
    made.use = m_uses.begin();
    return made;
}

void MhSocketManager::erase(std::int32_t socket)
{
    const auto it = m_sockets.find(socket);
    if (it == m_sockets.end())
        return;
    for (const std::string& key : it->second.addressKeys)
        dropAddressKey(socket, key);
    m_uses.erase(it->second.use);
    m_sockets.erase(it);
}

void MhSocketManager::dropAddressKey(std::int32_t socket, const std::string& key)
{
    const auto it = m_socketByUrl.find(key);
    if (it != m_socketByUrl.end() && it->second == socket)
        m_socketByUrl.erase(it);
}

void MhSocketManager::RegisterSocketUrl(std::int32_t socket, std::string_view url)
{
    Entry& e = entry(socket);
    if (!e.url)
        e.url = std::string(url);
    std::string key = TextScan::lowerAscii(url);
    if (!m_socketByUrl.try_emplace(key, socket).second)
        return;
    e.addressKeys.push_back(std::move(key));
    if (e.addressKeys.size() > AddressesPerSocket) {
        dropAddressKey(socket, e.addressKeys.front());
        e.addressKeys.pop_front();
    }
}

void MhSocketManager::RegisterSocketType(std::int32_t socket, std::string_view contentType)
{
    Entry& e = entry(socket);
    if (!e.type)
        e.type = std::string(TextScan::trimBlanks(contentType));
}

std::string MhSocketManager::UrlOfSocket(std::int32_t socket) const
{
    const Entry* e = find(socket);
    return e && e->url ? *e->url : std::string();
}

std::string MhSocketManager::TypeOfUrl(std::string_view url) const
{
    const auto it = m_socketByUrl.find(TextScan::lowerAscii(url));
    if (it == m_socketByUrl.end())
        return {};
    const Entry* e = find(it->second);
    return e && e->type ? *e->type : std::string();
}

void MhSocketManager::ForgetUrl(std::string_view url)
{
    const auto it = m_socketByUrl.find(TextScan::lowerAscii(url));
    if (it == m_socketByUrl.end())
        return;
    erase(it->second);
}
