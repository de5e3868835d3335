#include "hook/CaptureSource.h"

#include "hook/MappedCaptureFile.h"
#include "hook/PacketTextMaker.h"

#include <pcap/pcap.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {

constexpr int SnapLength = 262144;
constexpr int KernelBuffer = 8 * 1024 * 1024;
constexpr int WakeMs = 250;
constexpr size_t FileBuffer = 1 << 20;

bool installTcpFilter(pcap_t* handle, std::string& problem)
{
    bpf_program program{};
    if (pcap_compile(handle, &program, "tcp", 1, PCAP_NETMASK_UNKNOWN) != 0) {
        problem = pcap_geterr(handle);
        return false;
    }
    const bool ok = pcap_setfilter(handle, &program) == 0;
    if (!ok)
        problem = pcap_geterr(handle);
    pcap_freecode(&program);
    return ok;
}

} // namespace

CaptureSource::CaptureSource(pcap_t* handle, bool live) : m_handle(handle), m_live(live), m_linkType(pcap_datalink(handle)) {}

CaptureSource::CaptureSource(std::unique_ptr<MappedCaptureFile> mapped)
    : m_mapped(std::move(mapped)), m_linkType(m_mapped->linkType())
{
}

CaptureSource::~CaptureSource()
{
    if (m_handle)
        pcap_close(m_handle);
}

std::unique_ptr<CaptureSource> CaptureSource::openFile(const std::string& path, std::string& problem, bool throughLibpcap)
{
    if (!throughLibpcap) {
        std::unique_ptr<MappedCaptureFile> mapped;
        switch (MappedCaptureFile::open(path, mapped, problem)) {
        case MappedCaptureFile::Open::Mapped:
            return std::unique_ptr<CaptureSource>(new CaptureSource(std::move(mapped)));
        case MappedCaptureFile::Open::Failed:
            return nullptr;
        case MappedCaptureFile::Open::NotClassicPcap:
            break;
        }
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Large reads: with stdio's default buffer the reading is mostly system calls.
    std::setvbuf(file, nullptr, _IOFBF, FileBuffer);
    pcap_t* handle = pcap_fopen_offline(file, error);
    if (!handle) {
        std::fclose(file);
        problem = error;
        return nullptr;
    }
    return std::unique_ptr<CaptureSource>(new CaptureSource(handle, false));
}

std::unique_ptr<CaptureSource> CaptureSource::openLive(const std::string& interfaceName, std::string& problem)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    const std::string device = interfaceName.empty() ? "any" : interfaceName;
    pcap_t* handle = pcap_create(device.c_str(), error);
    if (!handle) {
        problem = error;
        return nullptr;
    }
    pcap_set_snaplen(handle, SnapLength);
    pcap_set_immediate_mode(handle, 1);
    pcap_set_buffer_size(handle, KernelBuffer);
    const int status = pcap_activate(handle);
    if (status < 0) {
        if (status == PCAP_ERROR_PERM_DENIED)
            problem = "no capture rights (the capture helper needs CAP_NET_RAW and CAP_NET_ADMIN): ";
        problem += pcap_geterr(handle);
        pcap_close(handle);
        return nullptr;
    }
    if (!installTcpFilter(handle, problem) || pcap_setnonblock(handle, 1, error) != 0) {
        if (problem.empty())
            problem = error;
        pcap_close(handle);
        return nullptr;
    }
    return std::unique_ptr<CaptureSource>(new CaptureSource(handle, true));
}

void CaptureSource::onFrame(unsigned char* user, const pcap_pkthdr* header, const unsigned char* bytes)
{
    auto* self = reinterpret_cast<CaptureSource*>(user);
    ++self->m_frames;
    self->m_maker->frame(self->m_linkType, bytes, header->caplen);
}

CaptureSource::End CaptureSource::run(PacketTextMaker& maker, const std::atomic<bool>& stop)
{
    m_maker = &maker;
    if (m_mapped) {
        if (!m_mapped->feed(maker, stop, m_frames, m_problem))
            return End::Failed;
        return stop.load() ? End::Stopped : End::Finished;
    }
    auto* user = reinterpret_cast<unsigned char*>(this);
    if (!m_live) {
        while (!stop.load(std::memory_order_relaxed)) {
            const int n = pcap_dispatch(m_handle, 4096, &CaptureSource::onFrame, user);
            if (n == 0)
                return End::Finished;
            if (n < 0) {
                m_problem = n == PCAP_ERROR_BREAK ? std::string() : std::string(pcap_geterr(m_handle));
                return n == PCAP_ERROR_BREAK ? End::Stopped : End::Failed;
            }
        }
        return End::Stopped;
    }
    const int fd = pcap_get_selectable_fd(m_handle);
    while (!stop.load(std::memory_order_relaxed)) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, WakeMs);
        const int n = pcap_dispatch(m_handle, -1, &CaptureSource::onFrame, user);
        if (n < 0 && n != PCAP_ERROR_BREAK) {
            m_problem = pcap_geterr(m_handle);
            return End::Failed;
        }
    }
    return End::Stopped;
}
