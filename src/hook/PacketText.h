#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The packet text the message window receives: the server's port in 5 characters, its
// IPv4 address in 15 (both padded with blanks), "socketHandle:" + ":" + the connection's
// number in 10 digits, then the payload with CR and LF kept and every other non-printing
// byte written as ".". One byte is always one character.
namespace PacketText {

inline constexpr std::string_view Marker = "socketHandle:";

std::string make(uint16_t serverPort, uint32_t serverAddress, uint32_t connectionNumber, std::string_view payload);

// "a.b.c.d" for an address in host order.
std::string dottedAddress(uint32_t address);

} // namespace PacketText
