#pragma once

#include <chrono>
#include <string>
#include <string_view>

// The sending end of the message window channel: a Unix socket connection to the local
// server named "PSnifferVC_SnifferVC_frmMessage" in the user's runtime folder. Each text
// goes out as one frame: 4-byte big-endian length of what follows, the kind byte, the
// bytes. When the program is not there (or restarts) texts are dropped and the link
// tries again, at most once per `retryEvery`.
class MessageWindowLink {
public:
    static constexpr std::string_view WindowName = "PSnifferVC_SnifferVC_frmMessage";
    static constexpr char PacketKind = 'P';

    explicit MessageWindowLink(std::string socketPath, std::chrono::milliseconds retryEvery = std::chrono::seconds(1));
    ~MessageWindowLink();
    MessageWindowLink(const MessageWindowLink&) = delete;
    MessageWindowLink& operator=(const MessageWindowLink&) = delete;

    // True when the frame was handed to the socket whole.
    bool send(char kind, std::string_view bytes);
    // Connects now unless connected; true when connected.
    bool connectNow();
    bool connected() const { return m_socket >= 0; }

    // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder in /tmp) joined
    // with the window name.
    static std::string defaultPath();
    // The frame for one text.
    static std::string frame(char kind, std::string_view bytes);

private:
    bool sendAll(std::string_view frame);
    void drop();

    std::string m_path;
    std::chrono::milliseconds m_retryEvery;
    std::chrono::steady_clock::time_point m_lastTry{};
    int m_socket = -1;
};
