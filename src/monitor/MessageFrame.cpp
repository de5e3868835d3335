#include "monitor/MessageFrame.h"

namespace {

constexpr std::size_t KeptCapacity = 64 * 1024;

} // namespace

std::string MessageFrame::Encode(Kind kind, std::string_view text)
{
    if (text.size() > MaxTextBytes)
        return {};
    const auto n = std::uint32_t(text.size());
    std::string bytes;
    bytes.reserve(HeaderBytes + text.size());
    bytes.push_back(char((n >> 24) & 0xFF));
    bytes.push_back(char((n >> 16) & 0xFF));
    bytes.push_back(char((n >> 8) & 0xFF));
    bytes.push_back(char(n & 0xFF));
    bytes.push_back(char(kind));
    bytes.append(text);
    return bytes;
}

void MessageFrameReader::Append(std::string_view bytes)
{
    if (bad())
        return;
    // Drop what was given out already before the buffer grows again.
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
    checkHeader();
}

void MessageFrameReader::checkHeader()
{
    // Judge a header as soon as it is complete, so an oversize frame is refused before
    // its body is held.
    if (bad() || pendingBytes() < MessageFrame::HeaderBytes)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_start);
    const std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
        | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    if (length > MessageFrame::MaxTextBytes)
        m_fault = Fault::Oversize;
    else if (!MessageFrame::IsKnownKind(char(p[4])))
        m_fault = Fault::UnknownKind;
    if (bad()) {
        m_buffer.clear();
        m_start = 0;
    }
}

std::optional<MessageFrame> MessageFrameReader::Next()
{
    checkHeader();
    if (bad() || pendingBytes() < MessageFrame::HeaderBytes)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_start);
    const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16)
        | (std::size_t(p[2]) << 8) | std::size_t(p[3]);
    if (pendingBytes() < MessageFrame::HeaderBytes + length)
        return std::nullopt;
    MessageFrame frame;
    frame.kind = MessageFrame::Kind(p[4]);
    frame.text.assign(m_buffer, m_start + MessageFrame::HeaderBytes, length);
    m_start += MessageFrame::HeaderBytes + length;
    if (m_start == m_buffer.size()) {
        // A large frame's room is given back, so that an idle connection holds nothing.
        if (m_buffer.capacity() > KeptCapacity)
            std::string().swap(m_buffer);
        m_buffer.clear();
        m_start = 0;
    }
    return frame;
}
