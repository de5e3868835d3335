#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Ties a socket to the address requested on it and to the content type of its reply, so
// a reply recognised by its content type leads back to its address, and a download
// without a usable suffix can be named after its content type. In every map the first
// entry for a key wins. Missing keys give empty results.
class MhSocketManager {
public:
    void RegisterSocketUrl(std::int32_t socket, std::string_view url);
    // The content type is kept with blanks trimmed.
    void RegisterSocketType(std::int32_t socket, std::string_view contentType);

    std::string UrlOfSocket(std::int32_t socket) const;
    // The content type of the socket the address was requested on; addresses are
    // compared without regard to letter case.
    std::string TypeOfUrl(std::string_view url) const;
    // Removes the address and everything recorded for its socket.
    void ForgetUrl(std::string_view url);

private:
    std::unordered_map<std::int32_t, std::string> m_urlBySocket;
    std::unordered_map<std::int32_t, std::string> m_typeBySocket;
    std::unordered_map<std::string, std::int32_t> m_socketByUrl; // key lower-cased
};
