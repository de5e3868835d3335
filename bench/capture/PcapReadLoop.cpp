// A bare libpcap read loop over a capture file, for scale in the capture benchmark:
// counts frames and bytes and does nothing else.
#include <pcap/pcap.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_pcap_read_loop FILE\n");
        return 2;
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_open_offline(argv[1], error);
    if (!handle) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    unsigned long long frames = 0, bytes = 0;
    while (pcap_next_ex(handle, &header, &data) == 1) {
        ++frames;
        bytes += header->caplen;
    }
    pcap_close(handle);
    std::printf("%llu frames, %llu bytes\n", frames, bytes);
    return 0;
}
