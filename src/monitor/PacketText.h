#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The packet text that the capture side hands to the message window, one byte one
// character:
//   characters 1-5   the remote TCP port in decimal, padded with blanks
//   characters 6-20  the remote IPv4 address, padded with blanks to 15 characters
//   then, when known, "socketHandle:", one separator character and the socket number
//   then the payload, every non-printing byte except CR and LF written as "."
namespace PacketText {

inline constexpr std::string_view SocketMarker = "socketHandle:";
// Characters read for the socket number after the marker and its separator.
inline constexpr std::size_t SocketNumberWidth = 10;

// The port field read as a number (blanks trimmed, read leniently; 0 when none).
double RemotePort(std::string_view text);

// Characters 6 to 20 with blanks trimmed: the server address.
std::string_view RemoteAddress(std::string_view text);

// The socket number after the marker, or 0 when the text has no marker or the number
// does not fit in 32 bits.
std::int32_t SocketNumber(std::string_view text);

// The payload as it stands in a packet text: printable ASCII, CR and LF stay, every
// other byte becomes ".".
std::string Printable(std::string_view bytes);

// A whole packet text. The socket number is written right-aligned in the 10 characters
// that are read back, so payload digits can never run into it.
std::string Make(std::uint16_t port, std::string_view ipv4, std::optional<std::int32_t> socket,
                 std::string_view payloadBytes);

} // namespace PacketText
