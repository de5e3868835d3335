#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One message of the channel into the hidden message window: a 4-byte big-endian
// length, one kind byte, then that many bytes of text. The length counts the text
// only, not the kind byte.
struct MessageFrame {
    enum Kind : char {
        PacketText = 'P',      // a packet text for txtMessage
        ContentTypeNote = 'C', // an address-and-content-type note for txtContentTypeReceiver
        BrowserRecord = 'B',   // a browser record (UTF-8 JSON) from tidewatch-browser-host
    };

    // The largest text a frame may carry; a longer one marks the connection as bad.
    static constexpr std::uint32_t MaxTextBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t HeaderBytes = 5;

    Kind kind = PacketText;
    std::string text;

    static bool IsKnownKind(char kind)
    {
        return kind == PacketText || kind == ContentTypeNote || kind == BrowserRecord;
    }

    // The frame's bytes as they go on the channel. Texts longer than MaxTextBytes are
    // not encoded: the result is then empty.
    static std::string Encode(Kind kind, std::string_view text);
};

// Cuts a byte stream into frames. Bytes may arrive in any pieces; a frame is given out
// once all of it has arrived. A frame with an unknown kind or an oversize length makes
// the reader bad for good: nothing more is given out, and nothing of the bad frame.
class MessageFrameReader {
public:
    enum class Fault { None, UnknownKind, Oversize };

    void Append(std::string_view bytes);
    // The next complete frame, or nothing when more bytes are needed or the reader is bad.
    std::optional<MessageFrame> Next();

    Fault fault() const { return m_fault; }
    bool bad() const { return m_fault != Fault::None; }
    // Bytes held that do not yet make a complete frame: a stream that ends here was cut short.
    std::size_t pendingBytes() const { return m_buffer.size() - m_start; }

private:
    void checkHeader();

    std::string m_buffer;
    std::size_t m_start = 0; // where the first frame not yet given out begins
    Fault m_fault = Fault::None;
};
