// Fuzz target over the packet-text maker: the input is read as a run of TCP segments and
// of raw frames. Whatever comes in, each text has its fixed head and the state stays
// within its bounds.
#include "hook/PacketTextMaker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PacketTextLimits limits;
    limits.maxConnections = 8;
    limits.maxHeaderBytes = 512;
    limits.maxPendingBytes = 1024;
    limits.maxRtmpMessage = 512;
    PacketTextMaker maker(
        [](std::string_view text) {
            check(text.size() >= 44);
            check(text.substr(20, 14) == "socketHandle::");
        },
        limits);
    uint32_t sequence[4] = {0, 0, 0, 0};
    static constexpr uint16_t Ports[] = {80, 1935, 8080, 443};
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t control = data[at];
        const uint8_t which = data[at + 1];
        const size_t length = std::min<size_t>(size - at - 4, (size_t(data[at + 2]) << 8 | data[at + 3]) % 2048);
        const uint8_t* payload = data + at + 4;
        at += 4 + length;
        if (control & 0x80) {
            // A raw frame of one of the link types we read.
            static constexpr int Links[] = {0, 1, 12, 101, 108, 113, 228, 276};
            maker.frame(Links[control & 7], payload, length);
            continue;
        }
        TcpSegment s;
        const unsigned flow = which & 3;
        const bool fromServer = which & 4;
        const uint32_t client = 0x0a000001 + flow;
        const uint16_t clientPort = uint16_t(40000 + flow);
        s.sourceAddress = fromServer ? 0x0a0000ff : client;
        s.destinationAddress = fromServer ? client : 0x0a0000ff;
        s.sourcePort = fromServer ? Ports[flow] : clientPort;
        s.destinationPort = fromServer ? clientPort : Ports[flow];
        s.syn = control & 1;
        s.ack = control & 2;
        s.fin = control & 4;
        s.rst = (control & 0x78) == 0x78;
        // Mostly in order, sometimes back or ahead.
        uint32_t& next = sequence[flow];
        s.sequence = next + uint32_t(int32_t(int8_t(which & 0xf8)) * 16);
        next = s.sequence + uint32_t(length);
        s.payload = std::string_view(reinterpret_cast<const char*>(payload), length);
        maker.segment(s);
        check(maker.connectionCount() <= limits.maxConnections);
    }
    return 0;
}
