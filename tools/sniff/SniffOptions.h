#pragma once

#include <optional>
#include <string>

// The command line of tidewatch-sniff.
struct SniffOptions {
    std::string packets = "-"; // a file of frames; "-" is standard input
    std::string captureFile;   // -r: a capture file, made into packet texts
    std::string captureInterface; // -i: live capture on this interface
    std::optional<std::string> sites;
    std::optional<std::string> fileTypes;
    bool help = false;

    // The options, or the message that says what is wrong with the command line.
    static SniffOptions Parse(int argc, char** argv, std::string& error);
    static const char* Usage();
};
