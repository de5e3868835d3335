// Runs a fuzz target without libFuzzer: for the given number of seconds it feeds random
// inputs and mutations of seeds that look like HTTP and RTMP traffic.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string record(uint8_t control, uint8_t which, const std::string& payload)
{
    std::string r;
    r.push_back(char(control));
    r.push_back(char(which));
    r.push_back(char(payload.size() >> 8));
    r.push_back(char(payload.size()));
    return r + payload;
}

std::vector<std::string> seeds()
{
    const std::string request = "GET /quillfen/a.flv HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
    const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
    std::string handshake(1 + 1536 * 2, '\x00');
    handshake[0] = 3;
    const std::string connect = std::string("\x03\x00\x00\x00\x00\x00\x20\x14\x00\x00\x00\x00\x02\x00\x07" "connect\x00\x3f\xf0", 21) +
                                std::string(16, '\x00');
    const std::string play = std::string("\x08\x00\x00\x00\x00\x00\x1c\x14\x01\x00\x00\x00\x02\x00\x04play\x00", 21) +
                             std::string(8, '\x00') + std::string("\x05\x02\x00\x04" "clip", 8) + std::string(8, '\x00');
    return {
        record(3, 0, "") + record(2, 0, request.substr(0, 20)) + record(2, 0, request.substr(20)) + record(2, 4, reply),
        record(3, 1, "") + record(2, 1, handshake.substr(0, 2000)) + record(2, 1, handshake.substr(2000) + connect) +
            record(2, 1, play),
        record(0x81, 0, std::string(14, '\x00') + "\x45"),
    };
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::mt19937 random(20240611);
    const std::vector<std::string> corpus = seeds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string input;
        const int pick = int(random() % 4);
        if (pick < 3) {
            input = corpus[size_t(pick)];
            const int mutations = 1 + int(random() % 8);
            for (int i = 0; i < mutations && !input.empty(); ++i) {
                const size_t at = random() % input.size();
                switch (random() % 4) {
                case 0: input[at] = char(random()); break;
                case 1: input.erase(at, random() % 16); break;
                case 2: input.insert(at, input.substr(random() % input.size(), random() % 64)); break;
                default: input += corpus[random() % corpus.size()]; break;
                }
            }
        } else {
            input.resize(random() % 4096);
            for (char& c : input)
                c = char(random());
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        ++runs;
    }
    std::printf("%llu inputs\n", static_cast<unsigned long long>(runs));
    return 0;
}
