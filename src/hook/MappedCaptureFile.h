#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PacketTextMaker;

// A classic pcap capture file read straight from a memory map: no copying through read
// calls, which is most of the cost of reading a large file. Other formats (pcapng) are
// left to libpcap.
class MappedCaptureFile {
public:
    ~MappedCaptureFile();
    MappedCaptureFile(const MappedCaptureFile&) = delete;
    MappedCaptureFile& operator=(const MappedCaptureFile&) = delete;

    enum class Open { Mapped, NotClassicPcap, Failed };
    static Open open(const std::string& path, std::unique_ptr<MappedCaptureFile>& file, std::string& problem);

    int linkType() const { return m_linkType; }
    // Feeds each whole record to the maker. False with `problem` set when the file ends
    // inside a record or a record is damaged; the records before it have been fed.
    // Checks `stop` every few thousand records.
    bool feed(PacketTextMaker& maker, const std::atomic<bool>& stop, uint64_t& frames, std::string& problem);

private:
    MappedCaptureFile(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    const unsigned char* m_data;
    size_t m_size;
    bool m_swapped = false;
    int m_linkType = 0;
};
