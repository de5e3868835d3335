// tidewatch-sniff: the detection rules on a stream of frames, one JSON line per hand-off.
#include "FrameStream.h"
#include "HandOffLine.h"
#include "SniffOptions.h"

#include "hook/CaptureSource.h"
#include "hook/PacketTextMaker.h"
#include "monitor/DetectionRules.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> g_interrupted{false};

// Capture files and live interfaces go through the capture helper's packet-text maker.
int sniffCapture(const SniffOptions& options, DetectionRules& rules)
{
    std::string problem;
    auto source = options.captureFile.empty() ? CaptureSource::openLive(options.captureInterface, problem)
                                              : CaptureSource::openFile(options.captureFile, problem);
    if (!source) {
        std::fprintf(stderr, "tidewatch-sniff: %s\n", problem.c_str());
        return 1;
    }
    std::signal(SIGINT, [](int) { g_interrupted.store(true); });
    std::signal(SIGTERM, [](int) { g_interrupted.store(true); });
    PacketTextMaker maker([&rules](std::string_view text) { rules.OnPacket(text); });
    if (source->run(maker, g_interrupted) == CaptureSource::End::Failed) {
        std::fprintf(stderr, "tidewatch-sniff: %s\n", source->problem().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const SniffOptions options = SniffOptions::Parse(argc, argv, error);
    if (!error.empty() || options.help) {
        if (!error.empty())
            std::fprintf(stderr, "tidewatch-sniff: %s\n", error.c_str());
        std::fputs(SniffOptions::Usage(), error.empty() ? stdout : stderr);
        return error.empty() ? 0 : 2;
    }

    DetectionRules rules;
    if (options.sites)
        rules.SetSites(*options.sites);
    if (options.fileTypes)
        rules.SetFileTypes(*options.fileTypes);
    rules.SetHandOff([](const std::string& url, const std::string& playPath) {
        // Only what the program would offer: pages, scripts and pictures never reach a dialog.
        if (DetectionRules::Filter(url))
            return;
        std::fputs(HandOffLine(url, playPath).c_str(), stdout);
        std::fflush(stdout);
    });

    if (!options.captureFile.empty() || !options.captureInterface.empty())
        return sniffCapture(options, rules);

    error = ReadFrameStream(options.packets, [&](const MessageFrame& frame) {
        if (frame.kind == MessageFrame::PacketText)
            rules.OnPacket(frame.text);
        else
            rules.OnContentTypeNote(frame.text);
    });
    if (!error.empty()) {
        std::fprintf(stderr, "tidewatch-sniff: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
