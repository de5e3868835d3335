#pragma once

#include "monitor/MessageFrame.h"

#include <chrono>
#include <string>
#include <string_view>

// The sending end of the message window channel (MessageChannel): a Unix socket
// connection to the window's local server. Each text goes out as one MessageFrame. When
// the program is not there (or restarts) texts are dropped and the link tries again, at
// most once per `retryEvery`. Only a window of the caller's own (real) user is sent to:
// the helper holds capture rights, and another user's texts must not reach anyone else.
class MessageWindowLink {
public:
    explicit MessageWindowLink(std::string socketPath, std::chrono::milliseconds retryEvery = std::chrono::seconds(1));
    ~MessageWindowLink();
    MessageWindowLink(const MessageWindowLink&) = delete;
    MessageWindowLink& operator=(const MessageWindowLink&) = delete;

    // True when the frame was handed to the socket whole.
    bool send(MessageFrame::Kind kind, std::string_view bytes);
    // Connects now unless connected; true when connected.
    bool connectNow();
    bool connected() const { return m_socket >= 0; }
    // Whether the last try reached a window that belongs to another user (and let it go).
    bool refusedOtherUser() const { return m_refusedOtherUser; }

private:
    bool sendAll(std::string_view frame);
    void drop();

    std::string m_path;
    std::chrono::milliseconds m_retryEvery;
    std::chrono::steady_clock::time_point m_lastTry{};
    int m_socket = -1;
    bool m_refusedOtherUser = false;
};
