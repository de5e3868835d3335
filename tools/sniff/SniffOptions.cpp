#include "SniffOptions.h"

#include <string_view>

SniffOptions SniffOptions::Parse(int argc, char** argv, std::string& error)
{
    SniffOptions options;
    error.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--packets") {
            if (auto v = value())
                options.packets = *v;
        } else if (arg == "-r") {
            if (auto v = value())
                options.captureFile = *v;
        } else if (arg == "-i") {
            if (auto v = value())
                options.captureInterface = *v;
        } else if (arg == "--sites") {
            options.sites = value();
        } else if (arg == "--file-types") {
            options.fileTypes = value();
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else {
            error = "unknown argument " + std::string(arg);
        }
        if (!error.empty())
            break;
    }
    if (error.empty() && !options.captureFile.empty() && !options.captureInterface.empty())
        error = "-r and -i cannot be used together";
    return options;
}

const char* SniffOptions::Usage()
{
    return "Usage: tidewatch-sniff [--packets FILE|- | -r CAPTURE | -i IFACE] [--sites LIST] [--file-types LIST]\n"
           "Runs the detection rules on a stream of frames (packet texts and content-type notes),\n"
           "or on the packet texts made from a capture file or live capture,\n"
           "and prints one JSON object per hand-off: {\"url\": \"...\", \"playPath\": \"...\"}.\n"
           "  --packets FILE    file of frames, \"-\" for standard input (default)\n"
           "  -r CAPTURE        a capture file (pcap) instead of frames\n"
           "  -i IFACE          live capture on an interface (\"any\" for all) until interrupted\n"
           "  --sites LIST      site words separated by \",\"; \"*\" for all sites\n"
           "  --file-types LIST monitored file types, each ended by \";\"\n";
}
