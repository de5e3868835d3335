// Writes a capture file of mixed HTTP traffic for the capture benchmark: many
// connections open at once, media and non-media requests, replies with bodies cut into
// full-size segments.
//
//   tw_make_bench_capture FILE MEGABYTES
#include "SyntheticCapture.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Each full body segment carries this many payload bytes; the first reply segment shares them
// between the head and the start of the body.
constexpr size_t SegmentBytes = 1448;
// The loop tops the open list up to this many exchanges before every step, so this many
// connections are interleaved in the file.
constexpr int OpenAtOnce = 48;

// One connection's progress: handshake when made, then the request, then a first reply segment
// with the head, then body bursts until bodyLeft reaches zero, then finish.
struct Exchange {
    SyntheticCapture::Flow flow;
    std::string request;
    std::string replyHead;
    size_t bodyLeft = 0;
    bool requested = false;
    bool answered = false;
};

const char* const MediaPaths[] = {"/video/quillfen/clip%u.flv", "/media/%u/movie.mp4", "/get/track%u.mp3",
                                  "/videoplayback?id=%u&itag=34"};
const char* const PagePaths[] = {"/index%u.html", "/static/app%u.js", "/style/site%u.css", "/img/photo%u.jpg",
                                 "/api/list?page=%u"};
const char* const Hosts[] = {"www.quillfen.example", "cdn.quillfen.example", "media.example.org", "static.example.net"};

std::string format(const char* pattern, unsigned value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

Exchange makeExchange(std::mt19937& random, unsigned index)
{
    Exchange e;
    // As the index grows, the first address takes 200 values, the second 50 and the first port
    // 40000; every seventh index gets port 8080.
    e.flow = SyntheticCapture::Flow{0x0a000000u + (index % 200) + 2, 0xc0a80000u + (index % 50) + 1,
                                    uint16_t(20000 + index % 40000), uint16_t(index % 7 == 0 ? 8080 : 80)};
    // The start values come from the shared generator, so they differ per exchange yet repeat from
    // run to run.
    e.flow.clientNext = random();
    e.flow.serverNext = random();
    // About one exchange in four is media: its path comes from MediaPaths and its body is 200000
    // to 999999 bytes, against 500 to 60499 for a page.
    const bool media = random() % 4 == 0;
    const std::string path = media ? format(MediaPaths[random() % 4], index) : format(PagePaths[random() % 5], index);
    const char* host = Hosts[random() % 4];
    e.request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0\r\n"
                "Accept: */*\r\nAccept-Language: en-GB,en;q=0.5\r\nAccept-Encoding: identity\r\n"
                "Referer: http://www.quillfen.example/watch\r\nConnection: keep-alive\r\n\r\n";
    e.bodyLeft = media ? 200000 + random() % 800000 : 500 + random() % 60000;
    e.replyHead = "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Type: " +
                  std::string(media ? "video/x-flv" : "text/html; charset=utf-8") +
                  "\r\nContent-Length: " + std::to_string(e.bodyLeft) + "\r\nCache-Control: max-age=60\r\n\r\n";
    return e;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_make_bench_capture FILE MEGABYTES\n");
        return 2;
    }
    // Target in bytes: 64 gives 64 * 1048576 = 67108864. A non-numeric argument gives 0, so the
    // loop never runs and no connections are made.
    const uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024;
    SyntheticCapture capture(argv[1]);
    if (!capture.isOpen()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    // A fixed seed makes the file the same for the same size on every run; the random body bytes
    // are made once and reused for every segment.
    std::mt19937 random(7);
    std::string body(SegmentBytes, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(random());

    std::vector<Exchange> open;
    unsigned made = 0;
    // written is a running estimate of the file size, built from fixed amounts per step plus
    // payload sizes; it only decides when to stop and is never checked against the file.
    uint64_t written = 24;
    while (written < target) {
        while (open.size() < OpenAtOnce) {
            open.push_back(makeExchange(random, made++));
            capture.handshake(open.back().flow);
            written += 3 * 70;
        }
        // One step of a randomly chosen open exchange.
        const size_t pick = random() % open.size();
        Exchange& e = open[pick];
        if (!e.requested) {
            capture.send(e.flow, true, e.request);
            e.requested = true;
            written += e.request.size() + 70;
        } else if (!e.answered) {
            // The body prefix fills the first segment up to SegmentBytes. With a 100-byte head and
            // a 200000-byte media body, 1348 body bytes go here and bodyLeft drops to 198652.
            const std::string first = e.replyHead + body.substr(0, SegmentBytes - e.replyHead.size());
            capture.send(e.flow, false, first);
            e.bodyLeft -= std::min(e.bodyLeft, SegmentBytes - e.replyHead.size());
            e.answered = true;
            written += first.size() + 70;
        } else if (e.bodyLeft > 0) {
            // At most eight full segments per step, 8 * 1448 = 11584 bytes, so a large body takes
            // many steps and interleaves with other connections; the last segment holds the
            // remainder.
            for (int burst = 0; burst < 8 && e.bodyLeft > 0; ++burst) {
                const size_t n = std::min(e.bodyLeft, SegmentBytes);
                capture.send(e.flow, false, std::string_view(body).substr(0, n));
                e.bodyLeft -= n;
                written += n + 70;
            }
        } else {
            // A finished exchange leaves by having the last one moved into its place. Order in the
            // list does not matter because picks are random, and the next pass tops the list up
            // again.
            capture.finish(e.flow);
            written += 2 * 70;
            open[pick] = std::move(open.back());
            open.pop_back();
        }
    }
    capture.close();
    std::printf("%u connections\n", made);
    return 0;
}
