// Runs the fuzz target without libFuzzer: every file of the given corpus folders, then
// random mutations of them for a bounded time.
//   monitor_detect_fuzz_replay [--seconds S] [--seed N] CORPUS...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Pieces of the texts the rules look for; mutations insert them so that random inputs
// reach the deeper steps.
const char* const Tokens[] = {
    "GET /", " HTTP/1.1\r\n", "Host: ", "\r\n", "Location: ", "Content-Type: ", "video/x-flv", "audio/mpeg",
    "socketHandle::", "1935 ", "80   ", "203.0.113.9    ", "connect.?", "flashVer", ".play", "quillfen", ".flv",
    "videoplayback?", "get_video?youtube", "getflv", "Error", "scanscout", ".html", "\x01", "\r", "\n",
};

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string input, const std::vector<std::string>& corpus, std::mt19937& rng)
{
    const int steps = 1 + int(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = input.empty() ? 0 : rng() % (input.size() + 1);
        switch (rng() % 6) {
        case 0:
            if (!input.empty())
                input[rng() % input.size()] = char(rng());
            break;
        case 1:
            input.insert(at, Tokens[rng() % std::size(Tokens)]);
            break;
        case 2:
            input.erase(at, rng() % 16);
            break;
        case 3:
            if (!input.empty())
                input.insert(at, input.substr(rng() % input.size(), rng() % 32));
            break;
        case 4: {
            const std::string& other = corpus[rng() % corpus.size()];
            input = input.substr(0, at) + other.substr(other.empty() ? 0 : rng() % other.size());
            break;
        }
        default:
            input.insert(at, std::string(rng() % 8, char(rng())));
            break;
        }
    }
    if (input.size() > 64 * 1024)
        input.resize(64 * 1024);
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    unsigned seed = std::random_device{}();
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
                std::ifstream file(entry.path(), std::ios::binary);
                corpus.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
        }
    }
    if (corpus.empty())
        corpus.emplace_back();
    // Printed first, so a failing run can be repeated with --seed.
    std::printf("seed %u, %zu corpus inputs\n", seed, corpus.size());
    std::fflush(stdout);

    for (const std::string& input : corpus)
        run(input);
    std::mt19937 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t runs = corpus.size();
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i, ++runs)
            run(mutate(corpus[rng() % corpus.size()], corpus, rng));
    }
    std::printf("%zu inputs without a finding\n", runs);
    return 0;
}
