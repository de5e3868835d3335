#include "SyntheticCapture.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>

namespace {

void put16(std::string& s, uint16_t v)
{
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}
void put32(std::string& s, uint32_t v)
{
    put16(s, uint16_t(v >> 16));
    put16(s, uint16_t(v));
}

// The Internet checksum over the given bytes, continuing from `sum`.
uint32_t addOnes(uint32_t sum, const char* data, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += uint32_t(p[i] << 8 | p[i + 1]);
    if (n & 1)
        sum += uint32_t(p[n - 1] << 8);
    return sum;
}
uint16_t foldOnes(uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

int dlt(SyntheticCapture::Link link)
{
    switch (link) {
    case SyntheticCapture::Link::Ethernet:
        return DLT_EN10MB;
    case SyntheticCapture::Link::LinuxCooked:
        return DLT_LINUX_SLL;
    case SyntheticCapture::Link::RawIp:
        return DLT_RAW;
    }
    return DLT_EN10MB;
}

} // namespace

SyntheticCapture::SyntheticCapture(const std::string& path, Link link) : m_link(link)
{
    m_pcap = pcap_open_dead(dlt(link), 262144);
    if (m_pcap)
        m_dumper = pcap_dump_open(m_pcap, path.c_str());
}

SyntheticCapture::~SyntheticCapture() { close(); }

void SyntheticCapture::close()
{
    if (m_dumper)
        pcap_dump_close(m_dumper);
    if (m_pcap)
        pcap_close(m_pcap);
    m_dumper = nullptr;
    m_pcap = nullptr;
}

uint32_t SyntheticCapture::address(const char* dotted)
{
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

std::string SyntheticCapture::linkHeader(uint16_t etherType) const
{
    std::string h;
    switch (m_link) {
    case Link::Ethernet:
        h.append("\x02\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x02", 12);
        put16(h, etherType);
        break;
    case Link::LinuxCooked:
        put16(h, 0);      // packet sent to us
        put16(h, 1);      // ARPHRD_ETHER
        put16(h, 6);
        h.append("\x02\x00\x00\x00\x00\x01\x00\x00", 8);
        put16(h, etherType);
        break;
    case Link::RawIp:
        break;
    }
    return h;
}

std::string SyntheticCapture::frame(uint32_t source, uint16_t sourcePort, uint32_t destination, uint16_t destinationPort,
                                    uint32_t sequence, uint8_t flags, std::string_view payload, uint32_t acknowledged) const
{
    std::string f = linkHeader(0x0800);
    const size_t ipAt = f.size();
    const uint16_t total = uint16_t(20 + 20 + payload.size());
    f.push_back(0x45);
    f.push_back(0);
    put16(f, total);
    put16(f, 0);      // id
    put16(f, 0x4000); // don't fragment
    f.push_back(64);
    f.push_back(6);
    put16(f, 0);      // header checksum, below
    put32(f, source);
    put32(f, destination);
    const uint16_t ipSum = foldOnes(addOnes(0, f.data() + ipAt, 20));
    f[ipAt + 10] = char(ipSum >> 8);
    f[ipAt + 11] = char(ipSum);
    const size_t tcpAt = f.size();
    put16(f, sourcePort);
    put16(f, destinationPort);
    put32(f, sequence);
    put32(f, acknowledged);
    f.push_back(0x50);
    f.push_back(char(flags));
    put16(f, 65535);
    put16(f, 0); // checksum, below
    put16(f, 0);
    f.append(payload);
    std::string pseudo;
    put32(pseudo, source);
    put32(pseudo, destination);
    put16(pseudo, 6);
    put16(pseudo, uint16_t(f.size() - tcpAt));
    const uint16_t tcpSum = foldOnes(addOnes(addOnes(0, pseudo.data(), pseudo.size()), f.data() + tcpAt, f.size() - tcpAt));
    f[tcpAt + 16] = char(tcpSum >> 8);
    f[tcpAt + 17] = char(tcpSum);
    return f;
}

void SyntheticCapture::write(const std::string& frame)
{
    if (!m_dumper)
        return;
    pcap_pkthdr header{};
    ++m_clock;
    header.ts.tv_sec = 1700000000 + m_clock / 1000;
    header.ts.tv_usec = (m_clock % 1000) * 1000;
    header.caplen = header.len = uint32_t(frame.size());
    pcap_dump(reinterpret_cast<u_char*>(m_dumper), &header, reinterpret_cast<const u_char*>(frame.data()));
}

void SyntheticCapture::handshake(Flow& flow)
{
    write(frame(flow.clientAddress, flow.clientPort, flow.serverAddress, flow.serverPort, flow.clientNext - 1, 0x02, {}));
    write(frame(flow.serverAddress, flow.serverPort, flow.clientAddress, flow.clientPort, flow.serverNext - 1, 0x12, {},
                flow.clientNext));
    write(frame(flow.clientAddress, flow.clientPort, flow.serverAddress, flow.serverPort, flow.clientNext, 0x10, {},
                flow.serverNext));
}

void SyntheticCapture::send(Flow& flow, bool fromClient, std::string_view payload)
{
    uint32_t& next = fromClient ? flow.clientNext : flow.serverNext;
    sendAt(flow, fromClient, next, payload);
    next += uint32_t(payload.size());
}

void SyntheticCapture::sendAt(const Flow& flow, bool fromClient, uint32_t sequence, std::string_view payload, uint8_t flags)
{
    if (fromClient)
        write(frame(flow.clientAddress, flow.clientPort, flow.serverAddress, flow.serverPort, sequence, flags, payload,
                    flow.serverNext));
    else
        write(frame(flow.serverAddress, flow.serverPort, flow.clientAddress, flow.clientPort, sequence, flags, payload,
                    flow.clientNext));
}

void SyntheticCapture::finish(Flow& flow)
{
    sendAt(flow, true, flow.clientNext, {}, 0x11);
    sendAt(flow, false, flow.serverNext, {}, 0x11);
}

void SyntheticCapture::sendIpv6(uint16_t sourcePort, uint16_t destinationPort, std::string_view payload)
{
    std::string f = linkHeader(0x86dd);
    put32(f, 0x60000000);
    put16(f, uint16_t(20 + payload.size()));
    f.push_back(6);
    f.push_back(64);
    f.append(15, '\0');
    f.push_back(1); // ::1
    f.append(15, '\0');
    f.push_back(1);
    put16(f, sourcePort);
    put16(f, destinationPort);
    put32(f, 1);
    put32(f, 0);
    f.push_back(0x50);
    f.push_back(0x18);
    put16(f, 65535);
    put32(f, 0);
    f.append(payload);
    write(f);
}
