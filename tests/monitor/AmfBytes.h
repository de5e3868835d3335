#pragma once

// RTMP command messages as their real AMF0 bytes, behind a chunk header, for tests,
// fuzz seeds and benchmarks.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AmfBytes {

inline std::string u16(std::size_t n)
{
    return {char((n >> 8) & 0xFF), char(n & 0xFF)};
}

inline std::string string(std::string_view s)
{
    return "\x02" + u16(s.size()) + std::string(s);
}

inline std::string number(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    std::string out(1, '\0');
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(char((bits >> shift) & 0xFF));
    return out;
}

inline std::string object(const std::vector<std::pair<std::string, std::string>>& properties)
{
    std::string out = "\x03";
    for (const auto& [name, value] : properties)
        out += u16(name.size()) + name + value;
    out += std::string("\x00\x00\x09", 3);
    return out;
}

// A type-0 chunk header of an AMF0 command message (type 0x14) on chunk stream 3.
inline std::string chunk(const std::string& body)
{
    std::string header("\x03\x00\x00\x00", 4);
    header += char((body.size() >> 16) & 0xFF);
    header += u16(body.size());
    header += std::string("\x14\x00\x00\x00\x00", 5);
    return header + body;
}

inline std::string connect(std::string_view app, bool withFlashVer = true)
{
    std::vector<std::pair<std::string, std::string>> properties = {{"app", string(app)}};
    if (withFlashVer)
        properties.emplace_back("flashVer", string("LNX 11,2,202,235"));
    properties.emplace_back("tcUrl", string("rtmp://media.quillfen.com/" + std::string(app)));
    properties.emplace_back("audioCodecs", number(3575));
    return chunk(string("connect") + number(1.0) + object(properties));
}

inline std::string play(std::string_view stream, std::string_view after = {})
{
    return chunk(string("play") + number(0.0) + std::string(1, '\x05') + string(stream) + std::string(after));
}

} // namespace AmfBytes
