#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct pcap;
struct pcap_dumper;

// Writes capture files of made-up TCP traffic through libpcap's dump writer, for tests
// and benchmarks. Frames are Ethernet, Linux cooked capture (v1) or raw IP.
class SyntheticCapture {
public:
    enum class Link { Ethernet, LinuxCooked, RawIp };

    // One TCP connection: sequence numbers advance as data is sent.
    struct Flow {
        uint32_t clientAddress;
        uint32_t serverAddress;
        uint16_t clientPort;
        uint16_t serverPort;
        uint32_t clientNext = 1000;
        uint32_t serverNext = 500000;
    };

    SyntheticCapture(const std::string& path, Link link = Link::Ethernet);
    ~SyntheticCapture();
    SyntheticCapture(const SyntheticCapture&) = delete;
    SyntheticCapture& operator=(const SyntheticCapture&) = delete;

    bool isOpen() const { return m_dumper != nullptr; }
    static uint32_t address(const char* dotted);

    // SYN, SYN-ACK, ACK.
    void handshake(Flow& flow);
    // One segment of data from one side, at that side's next sequence number.
    void send(Flow& flow, bool fromClient, std::string_view payload);
    // One segment at an explicit sequence number; the flow's counters are left alone.
    void sendAt(const Flow& flow, bool fromClient, uint32_t sequence, std::string_view payload, uint8_t flags = 0x18);
    void finish(Flow& flow);
    // A TCP segment over IPv6 (which the reader skips).
    void sendIpv6(uint16_t sourcePort, uint16_t destinationPort, std::string_view payload);
    void close();

    // The frame bytes for one IPv4 TCP segment, checksums filled in (some readers drop
    // segments with wrong ones).
    std::string frame(uint32_t source, uint16_t sourcePort, uint32_t destination, uint16_t destinationPort,
                      uint32_t sequence, uint8_t flags, std::string_view payload, uint32_t acknowledged = 0) const;

private:
    void write(const std::string& frame);
    std::string linkHeader(uint16_t etherType) const;

    Link m_link;
    pcap* m_pcap = nullptr;
    pcap_dumper* m_dumper = nullptr;
    uint32_t m_clock = 0;
};
