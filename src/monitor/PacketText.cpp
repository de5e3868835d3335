#include "monitor/PacketText.h"

#include "monitor/TextScan.h"

#include <cmath>
#include <limits>

namespace PacketText {

double RemotePort(std::string_view text)
{
    return TextScan::lenientNumber(TextScan::trimBlanks(TextScan::mid(text, 0, 5)));
}

std::string_view RemoteAddress(std::string_view text)
{
    return TextScan::trimBlanks(TextScan::mid(text, 5, 15));
}

std::int32_t SocketNumber(std::string_view text)
{
    const auto marker = TextScan::find(text, SocketMarker);
    if (marker == std::string_view::npos)
        return 0;
    const double value = std::nearbyint(TextScan::lenientNumber(
        TextScan::mid(text, marker + SocketMarker.size() + 1, SocketNumberWidth)));
    if (!(value >= std::numeric_limits<std::int32_t>::min()
          && value <= std::numeric_limits<std::int32_t>::max()))
        return 0;
    return std::int32_t(value);
}

std::string Printable(std::string_view bytes)
{
    std::string text(bytes);
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (!((b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n'))
            c = '.';
    }
    return text;
}

std::string Make(std::uint16_t port, std::string_view ipv4, std::optional<std::int32_t> socket,
                 std::string_view payloadBytes)
{
    auto padded = [](std::string field, std::size_t width, bool right) {
        if (field.size() < width)
            field.insert(right ? 0 : field.size(), width - field.size(), ' ');
        return field;
    };
    std::string text = padded(std::to_string(port), 5, false);
    text += padded(std::string(ipv4.substr(0, 15)), 15, false);
    if (socket) {
        text += SocketMarker;
        text += ':';
        text += padded(std::to_string(*socket), SocketNumberWidth, true);
    }
    text += Printable(payloadBytes);
    return text;
}

} // namespace PacketText
