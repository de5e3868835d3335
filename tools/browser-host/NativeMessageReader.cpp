#include "NativeMessageReader.h"

#include <algorithm>
#include <cstring>

void NativeMessageReader::Append(std::string_view bytes)
{
    const std::size_t skipped = std::size_t(std::min<std::uint64_t>(m_skip, bytes.size()));
    m_skip -= skipped;
    bytes.remove_prefix(skipped);
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

std::optional<NativeMessageReader::Message> NativeMessageReader::Next()
{
    if (m_skip > 0 || m_buffer.size() - m_start < HeaderBytes)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, m_buffer.data() + m_start, HeaderBytes);
    if (length > MaxMessageBytes) {
        m_start += HeaderBytes;
        const std::size_t held = std::min<std::size_t>(length, m_buffer.size() - m_start);
        m_start += held;
        m_skip = length - held;
        return Message{true, {}};
    }
    if (m_buffer.size() - m_start < HeaderBytes + length)
        return std::nullopt;
    Message message{false, m_buffer.substr(m_start + HeaderBytes, length)};
    m_start += HeaderBytes + length;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return message;
}

std::string NativeMessageReader::Encode(std::string_view json)
{
    const auto length = std::uint32_t(json.size());
    std::string bytes(HeaderBytes, '\0');
    std::memcpy(bytes.data(), &length, HeaderBytes);
    bytes.append(json);
    return bytes;
}
