#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// Ties a socket to the address requested on it and to the content type of its reply, so
// a reply recognised by its content type leads back to its address, and a download
// without a usable suffix can be named after its content type. In every map the first
// entry for a key wins. Missing keys give empty results.
//
// At most `maxSockets` sockets are remembered: registering another one forgets the least
// recently used socket (the one that saw no request or reply for longest) with its address and content type, so a
// long session keeps flat memory, like the capture side's connection table.
class MhSocketManager {
public:
    static constexpr std::size_t DefaultMaxSockets = 4096;
    static constexpr std::size_t AddressesPerSocket = 16;

    explicit MhSocketManager(std::size_t maxSockets = DefaultMaxSockets);

    void RegisterSocketUrl(std::int32_t socket, std::string_view url);
    // The content type is kept with blanks trimmed.
    void RegisterSocketType(std::int32_t socket, std::string_view contentType);

    std::string UrlOfSocket(std::int32_t socket) const;
    // The content type of the socket the address was requested on; addresses are
    // compared without regard to letter case.
    std::string TypeOfUrl(std::string_view url) const;
    // Removes the address and everything recorded for its socket.
    void ForgetUrl(std::string_view url);

    // The sockets remembered now.
    std::size_t size() const { return m_sockets.size(); }

private:
    struct Entry {
        std::optional<std::string> url;
        std::optional<std::string> type;
        std::deque<std::string> addressKeys; // this socket's keys in m_socketByUrl, oldest first
        std::list<std::int32_t>::iterator use;
    };

    Entry& entry(std::int32_t socket);
    const Entry* find(std::int32_t socket) const;
    void erase(std::int32_t socket);
    void dropAddressKey(std::int32_t socket, const std::string& key);

    std::size_t m_max;
    std::unordered_map<std::int32_t, Entry> m_sockets;
    std::list<std::int32_t> m_uses; // most recently used first
    std::unordered_map<std::string, std::int32_t> m_socketByUrl; // key lower-cased
};
