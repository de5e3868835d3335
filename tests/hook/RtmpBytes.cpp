#include "RtmpBytes.h"

#include <cstring>

namespace RtmpBytes {

namespace {
void put16(std::string& s, uint32_t v)
{
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}
void put24(std::string& s, uint32_t v)
{
    s.push_back(char(v >> 16));
    put16(s, v);
}
} // namespace

std::string amfString(std::string_view v)
{
    std::string s(1, '\x02');
    put16(s, uint32_t(v.size()));
    s.append(v);
    return s;
}

std::string amfNumber(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::string s(1, '\x00');
    for (int i = 7; i >= 0; --i)
        s.push_back(char(bits >> (i * 8)));
    return s;
}

std::string amfNull() { return std::string(1, '\x05'); }

std::string amfObject(const std::vector<std::pair<std::string, std::string>>& properties)
{
    std::string s(1, '\x03');
    for (const auto& [name, value] : properties) {
        put16(s, uint32_t(name.size()));
        s += name;
        s += value;
    }
    s.append("\x00\x00\x09", 3);
    return s;
}

std::string connectCommand(std::string_view app, std::string_view tcUrl)
{
    return amfString("connect") + amfNumber(1.0) +
           amfObject({{"app", amfString(app)},
                      {"flashVer", amfString("LNX 10,0,32,18")},
                      {"tcUrl", amfString(tcUrl)},
                      {"fpad", std::string("\x01\x00", 2)},
                      {"audioCodecs", amfNumber(3191)},
                      {"videoCodecs", amfNumber(252)}});
}

std::string playCommand(std::string_view stream, bool withStart)
{
    std::string s = amfString("play") + amfNumber(4.0) + amfNull() + amfString(stream);
    if (withStart)
        s += amfNumber(-1000);
    return s;
}

std::string clientHandshake()
{
    std::string s(1, '\x03');
    for (int i = 0; i < 1536 * 2; ++i)
        s.push_back(char(i * 7));
    return s;
}

std::string chunked(uint32_t chunkStream, uint8_t type, std::string_view body, uint32_t chunkSize, int headerFormat)
{
    std::string s;
    s.push_back(char(headerFormat << 6 | chunkStream));
    put24(s, 0);
    put24(s, uint32_t(body.size()));
    s.push_back(char(type));
    if (headerFormat == 0)
        s.append("\x00\x00\x00\x00", 4);
    for (size_t at = 0; at < body.size(); at += chunkSize) {
        if (at > 0)
            s.push_back(char(0xc0 | chunkStream));
        s.append(body.substr(at, chunkSize));
    }
    return s;
}

std::string setChunkSize(uint32_t size)
{
    std::string body;
    put16(body, size >> 16);
    put16(body, size & 0xffff);
    return chunked(2, 1, body);
}

} // namespace RtmpBytes
