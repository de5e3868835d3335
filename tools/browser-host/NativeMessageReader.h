#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Cuts the browser's native messaging stream into messages: each is a 4-byte length in
// the machine's byte order, then that many bytes of UTF-8 JSON. Bytes may come in any
// pieces. A message longer than MaxMessageBytes is announced as soon as its length is
// read and its bytes are then skipped as they come, never held, so the stream stays in
// step.
class NativeMessageReader {
public:
    static constexpr std::uint32_t MaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t HeaderBytes = 4;

    struct Message {
        bool oversize = false;
        std::string json; // empty for an oversize message
    };

    void Append(std::string_view bytes);
    // The next message, or nothing when more bytes are needed.
    std::optional<Message> Next();
    // Bytes of an unfinished message: a stream that ends here was cut short.
    bool midMessage() const { return m_buffer.size() > m_start || m_skip > 0; }

    // A message's bytes as they go on the stream (for replies and tests).
    static std::string Encode(std::string_view json);

private:
    std::string m_buffer;
    std::size_t m_start = 0;
    std::uint64_t m_skip = 0; // bytes of an oversize message still to come
};
