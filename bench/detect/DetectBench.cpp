// Feeds a mix of packet texts like a browsing session's (pages, scripts, pictures, media
// requests, replies with content types, redirects, RTMP connect and play) through the
// detection rules on one thread and prints packet texts per second and MB/s.
//   tw_detect_bench [--seconds S] [--sites LIST]
#include "AmfBytes.h"

#include "monitor/DetectionRules.h"
#include "monitor/PacketText.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A fixed block of browser-style headers shared by every request, so request texts are long like a
// real browser's.
const char* const UserAgent =
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
    "Accept-Language: en-GB,en;q=0.5\r\nAccept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\nSec-Fetch-Dest: document\r\nSec-Fetch-Mode: navigate\r\n"
    "Sec-Fetch-Site: same-origin\r\nDNT: 1\r\nIf-Modified-Since: Fri, 11 Dec 2026 10:00:00 GMT\r\n";

std::string request(std::mt19937& rng, int socket, const std::string& host, const std::string& path)
{
    // The referer and cookie values take five numbers from the generator, so requests differ in
    // text, and each call moves the generator on for the texts after it.
    std::string text = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + UserAgent
        + "Referer: http://" + host + "/watch?v=" + std::to_string(rng() % 100000) + "\r\n"
        + "Cookie: session=" + std::to_string(rng()) + "; prefs=" + std::to_string(rng()) + "; consent=" + std::to_string(rng())
        + "; _ga=GA1.2." + std::to_string(rng()) + "\r\n\r\n";
    // Wrapped with 80 and an address string that varies with the socket over 250 values.
    return PacketText::Make(80, "198.51.100." + std::to_string(socket % 250), socket, text);
}

std::string reply(std::mt19937& rng, int socket, const std::string& type)
{
    // Content-Type is the last header, after about a dozen others and random values for the tag,
    // the length and the cookie.
    std::string text = "HTTP/1.1 200 OK\r\nDate: Sat, 12 Dec 2026 22:00:00 GMT\r\nServer: Apache/2.4.57 (Debian)\r\n"
                       "Last-Modified: Fri, 11 Dec 2026 10:00:00 GMT\r\nETag: \""
        + std::to_string(rng()) + "\"\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(rng() % 5000000)
        + "\r\nCache-Control: max-age=3600\r\nExpires: Sat, 12 Dec 2026 23:00:00 GMT\r\nVary: Accept-Encoding\r\n"
          "Access-Control-Allow-Origin: *\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: SAMEORIGIN\r\n"
                       "Keep-Alive: timeout=5, max=100\r\nConnection: Keep-Alive\r\nX-Served-By: cache-"
        + std::string(rng() % 2 ? "quillfen-" : "edge-")
        + std::to_string(rng() % 100) + "\r\nSet-Cookie: visitor=" + std::to_string(rng()) + "; Path=/; Max-Age=31536000; HttpOnly\r\n"
        + "Content-Type: " + type + "\r\n\r\n";
    return PacketText::Make(80, "198.51.100." + std::to_string(socket % 250), socket, text);
}

std::vector<std::string> makeMix(std::size_t count)
{
    // A fixed seed gives the same mix on every run, so figures from different builds can be
    // compared.
    std::mt19937 rng(20261212);
    std::vector<std::string> mix;
    const std::string hosts[] = {"www.quillfen.com", "static.quillfen.com", "cdn.example.net", "ads.example.org"};
    // Sockets cycle over 5000 values from 1000. Every pass adds exactly one text, so i ends equal
    // to count.
    for (std::size_t i = 0; mix.size() < count; ++i) {
        const int socket = int(1000 + i % 5000);
        // The host and the number are drawn on every pass, even for replies, redirects and RTMP
        // texts that do not use the host.
        const std::string host = hosts[rng() % 4];
        const std::string n = std::to_string(rng() % 1000000);
        // Out of 20 values: 12 requests (3 pages, 3 scripts, 3 pictures, 1 API, 1 FLV, 1 video
        // playback), 5 replies (2 HTML, 1 JPEG, 1 script, 1 FLV), 1 redirect to an .mp4, and one
        // RTMP connect and one play.
        switch (rng() % 20) {
        case 0: case 1: case 2: mix.push_back(request(rng, socket, host, "/page/" + n + ".html")); break;
        case 3: case 4: case 5: mix.push_back(request(rng, socket, host, "/js/app" + n + ".js")); break;
        case 6: case 7: case 8: mix.push_back(request(rng, socket, host, "/img/t" + n + ".jpg")); break;
        case 9: mix.push_back(request(rng, socket, host, "/api/list?id=" + n)); break;
        case 10: mix.push_back(request(rng, socket, host, "/v/" + n + ".flv")); break;
        case 11: mix.push_back(request(rng, socket, host, "/videoplayback?id=" + n + "&itag=34")); break;
        case 12: case 13: mix.push_back(reply(rng, socket, "text/html; charset=utf-8")); break;
        case 14: mix.push_back(reply(rng, socket, "image/jpeg")); break;
        case 15: mix.push_back(reply(rng, socket, "application/javascript")); break;
        case 16: mix.push_back(reply(rng, socket, "video/x-flv")); break;
        case 17:
            mix.push_back(PacketText::Make(80, "198.51.100.7", socket,
                                           "HTTP/1.1 302 Found\r\nServer: nginx\r\nLocation: http://cdn.quillfen.com/r/" + n
                                               + ".mp4\r\nContent-Length: 0\r\n\r\n"));
            break;
        // RTMP texts use 1935 and an address over 50 values taken from i, not from the generator.
        case 18: mix.push_back(PacketText::Make(1935, "203.0.113." + std::to_string(i % 50), socket, AmfBytes::connect("vod"))); break;
        default:
            mix.push_back(PacketText::Make(1935, "203.0.113." + std::to_string(i % 50), socket,
                                           AmfBytes::play("mp4:clips/" + n + ".mp4")));
            break;
        }
    }
    return mix;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3;
    // The sites default to the edition's list, and --sites replaces them. Arguments go in
    // flag-value pairs: unknown flags are skipped and a trailing single argument is ignored.
    std::string sites(DetectionRules::EditionSites);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (arg == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (arg == "--sites")
            sites = argv[i + 1];
    }

    // The mix is built before the clock starts, so generation is not timed; the same 8192 texts
    // are reused in every round.
    const std::vector<std::string> mix = makeMix(8192);
    std::size_t mixBytes = 0;
    for (const auto& text : mix)
        mixBytes += text.size();

    DetectionRules rules;
    rules.SetSites(sites);
    std::size_t handOffs = 0;
    // Only the count of hand-offs is kept, so handling them costs nothing beyond the call.
    rules.SetHandOff([&](const std::string&, const std::string&) { ++handOffs; });

    using Clock = std::chrono::steady_clock;
    // CPU time of this thread as well: the machine may be shared, and the goal is per core.
    auto cpuSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    std::size_t rounds = 0;
    double elapsed = 0;
    // The do-while runs at least one full round, so rounds is never zero in the divisions below,
    // even with --seconds 0. The clock is read only between rounds, so a run can overshoot by up
    // to one round.
    do {
        for (const auto& text : mix)
            rules.OnPacket(text);
        ++rounds;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);

    const double cpu = cpuSeconds() - cpuStart;
    // For example, 40 rounds of 8192 texts make 327680 texts; over 2 CPU seconds that prints
    // 163840 per second.
    const double texts = double(rounds * mix.size());
    // Hand-offs are summed over all rounds and divided by rounds with integer division.
    std::printf("sites \"%s\": %zu packet texts, mean %.0f bytes, %zu hand-offs per round\n", sites.c_str(),
                mix.size(), double(mixBytes) / double(mix.size()), handOffs / rounds);
    std::printf("  %.0f packet texts/s, %.0f MB/s per CPU second (%.2f s CPU of one thread)\n", texts / cpu,
                double(rounds * mixBytes) / cpu / 1e6, cpu);
    std::printf("  %.0f packet texts/s, %.0f MB/s by the wall clock (%.2f s)\n", texts / elapsed,
                double(rounds * mixBytes) / elapsed / 1e6, elapsed);
    return 0;
}
