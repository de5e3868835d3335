#pragma once

#include "NativeMessageReader.h"
#include "hook/MessageWindowLink.h"

#include <string>

// tidewatch-browser-host's work: answers every message of the extension with one JSON
// reply and relays each good record as a 'B' frame to the message window. A message is
// good when its caller is our extension, it is at most 1 MiB and it is a record of the
// schema (BrowserRecordReader). {"v":1,"ping":true} asks only whether the program is
// reachable. When the program is not running the reply says so, and the next message
// tries to reach it again.
class BrowserHost {
public:
    static constexpr const char* NotRunning = "Tidewatch is not running";

    // caller: the extension's origin (Chromium) or add-on ID (Firefox) from the arguments.
    BrowserHost(std::string caller, std::string channelPath);

    // The reply to one message.
    std::string Handle(const NativeMessageReader::Message& message);

    // Reads messages from `in` and writes replies to `out` until the end of input.
    // Returns false when the input ended inside a message or a reply could not be written.
    bool Run(int in, int out);

    // The caller named by the browser's arguments: Chromium passes the extension's origin
    // first, Firefox the manifest's path and then the add-on ID.
    static std::string CallerOf(int argc, char** argv);

private:
    bool m_ourCaller;
    std::string m_channelPath;
    MessageWindowLink m_link;
};
