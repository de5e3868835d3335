#pragma once

#include "NativeMessageReader.h"
#include "hook/MessageWindowLink.h"

#include <chrono>
#include <string>

// tidewatch-browser-host's work: answers every message of the extension with one JSON
// reply and relays each good record as a 'B' frame to the message window. A message is
// good when its caller is our extension, it is at most 1 MiB and it is a record of the
// schema (BrowserRecordReader). {"v":1,"ping":true} asks only whether the program is
// reachable. When the program is not running the reply says so, and the next message
// tries to reach it again; a record the user asked for starts the program first.
//
// A reply is {"ok":true} or {"error":CODE} with one of the codes below; a refused record
// adds "detail", the reader's reason, for people reading logs.
class BrowserHost {
public:
    static constexpr const char* NotRunning = "not-running";
    static constexpr const char* CannotStart = "cannot-start";
    static constexpr const char* UnknownCaller = "unknown-caller";
    static constexpr const char* TooLarge = "too-large";
    static constexpr const char* BadRecord = "bad-record";

    // caller: the extension's origin (Chromium) or add-on ID (Firefox) from the arguments.
    // program: the executable started for a user's record when no message window answers
    // (none when empty); the host waits at most `startWait` for its window.
    BrowserHost(std::string caller, std::string channelPath, std::string program = {},
                std::chrono::milliseconds startWait = std::chrono::seconds(5));

    // The reply to one message.
    std::string Handle(const NativeMessageReader::Message& message);

    // Reads messages from `in` and writes replies to `out` until the end of input.
    // Returns false when the input ended inside a message or a reply could not be written.
    bool Run(int in, int out);

    // The caller named by the browser's arguments: Chromium passes the extension's origin
    // first, Firefox the manifest's path and then the add-on ID.
    static std::string CallerOf(int argc, char** argv);

    // The program beside the running host: "tidewatch" in its folder.
    static std::string ProgramBesideHost();

private:
    bool startProgram();

    bool m_ourCaller;
    std::string m_channelPath;
    std::string m_program;
    std::chrono::milliseconds m_startWait;
    MessageWindowLink m_link;
};
