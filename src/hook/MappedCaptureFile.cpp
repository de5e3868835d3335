#include "hook/MappedCaptureFile.h"

#include "hook/PacketTextMaker.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t FileHeader = 24;
constexpr size_t RecordHeader = 16;
constexpr uint32_t MaxRecord = 1u << 20; // larger than any snap length libpcap writes

uint32_t read32(const unsigned char* p, bool swapped)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swapped ? __builtin_bswap32(v) : v;
}

} // namespace

MappedCaptureFile::~MappedCaptureFile()
{
    if (m_size > 0)
        munmap(const_cast<unsigned char*>(m_data), m_size);
}

MappedCaptureFile::Open MappedCaptureFile::open(const std::string& path, std::unique_ptr<MappedCaptureFile>& file,
                                                std::string& problem)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": " + std::strerror(errno);
        return Open::Failed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) < FileHeader) {
        close(fd);
        return Open::NotClassicPcap;
    }
    const size_t size = size_t(info.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return Open::NotClassicPcap;
    madvise(map, size, MADV_SEQUENTIAL);
    std::unique_ptr<MappedCaptureFile> mapped(new MappedCaptureFile(static_cast<const unsigned char*>(map), size));
    const uint32_t magic = read32(mapped->m_data, false);
    if (magic == 0xa1b2c3d4 || magic == 0xa1b23c4d)
        mapped->m_swapped = false;
    else if (magic == 0xd4c3b2a1 || magic == 0x4d3cb2a1)
        mapped->m_swapped = true;
    else
        return Open::NotClassicPcap;
    mapped->m_linkType = int(read32(mapped->m_data + 20, mapped->m_swapped) & 0xffff);
    file = std::move(mapped);
    return Open::Mapped;
}

bool MappedCaptureFile::feed(PacketTextMaker& maker, const std::atomic<bool>& stop, uint64_t& frames, std::string& problem)
{
    size_t at = FileHeader;
    unsigned sinceCheck = 0;
    while (at < m_size) {
        if (++sinceCheck == 4096) {
            sinceCheck = 0;
            if (stop.load(std::memory_order_relaxed))
                return true;
        }
        if (m_size - at < RecordHeader) {
            problem = "truncated capture file: the last record header is cut off";
            return false;
        }
        const uint32_t length = read32(m_data + at + 8, m_swapped);
        if (length > MaxRecord) {
            problem = "damaged capture file: a record claims " + std::to_string(length) + " bytes";
            return false;
        }
        at += RecordHeader;
        if (m_size - at < length) {
            problem = "truncated capture file: the last record is cut off";
            return false;
        }
        ++frames;
        maker.frame(m_linkType, m_data + at, length);
        at += length;
    }
    return true;
}
