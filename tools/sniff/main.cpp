// tidewatch-sniff: the detection rules on a stream of frames, one JSON line per hand-off.
#include "FrameStream.h"
#include "HandOffLine.h"
#include "SniffOptions.h"

#include "monitor/DetectionRules.h"

#include <cstdio>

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
        std::fputs(HandOffLine(url, playPath).c_str(), stdout);
        std::fflush(stdout);
    });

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
