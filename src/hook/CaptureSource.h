#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class MappedCaptureFile;
class PacketTextMaker;
struct pcap;

// A libpcap reader feeding a PacketTextMaker: a capture file, or live capture on one
// interface ("any", Linux cooked capture, when none is named), TCP only.
class CaptureSource {
public:
    ~CaptureSource();
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // Null with `problem` filled when the file cannot be read or capture cannot start
    // (missing rights give a message saying so). Classic pcap files are read from a
    // memory map unless `throughLibpcap`; other formats always go through libpcap.
    static std::unique_ptr<CaptureSource> openFile(const std::string& path, std::string& problem,
                                                   bool throughLibpcap = false);
    static std::unique_ptr<CaptureSource> openLive(const std::string& interfaceName, std::string& problem);

    enum class End { Finished, Stopped, Failed };
    // Feeds every frame to the maker until the file ends, `stop` becomes true (checked at
    // least twice a second in live capture) or reading fails. A file cut short gives
    // Failed after every whole frame has been fed.
    End run(PacketTextMaker& maker, const std::atomic<bool>& stop);
    std::string problem() const { return m_problem; }
    int linkType() const { return m_linkType; }
    uint64_t frames() const { return m_frames; }

private:
    CaptureSource(pcap* handle, bool live);
    explicit CaptureSource(std::unique_ptr<MappedCaptureFile> mapped);
    static void onFrame(unsigned char* user, const struct pcap_pkthdr* header, const unsigned char* bytes);

    pcap* m_handle = nullptr;
    std::unique_ptr<MappedCaptureFile> m_mapped;
    bool m_live = false;
    int m_linkType = 0;
    PacketTextMaker* m_maker = nullptr;
    uint64_t m_frames = 0;
    std::string m_problem;
};
