#pragma once

#include "hook/StreamCutter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Puts the segments of one direction of a TCP connection back in order. In-order data
// passes straight through; early segments wait (at most `maxPendingBytes` of them);
// retransmitted bytes are dropped. When the wait would grow beyond the bound, the hole is
// given up: the cutter hears of a gap and the data after the hole goes on.
class TcpReassembler {
public:
    explicit TcpReassembler(size_t maxPendingBytes) : m_maxPending(maxPendingBytes) {}

    // The SYN of this direction: data starts at sequence + 1.
    void start(uint32_t synSequence);
    void segment(uint32_t sequence, std::string_view payload, StreamCutter& cutter, PieceSink& out);
    size_t pendingBytes() const { return m_pendingBytes; }

private:
    struct Early {
        uint32_t sequence;
        std::string bytes;
    };
    void deliver(uint32_t sequence, std::string_view payload, StreamCutter& cutter, PieceSink& out);
    void drain(StreamCutter& cutter, PieceSink& out);
    void skipToEarliest(StreamCutter& cutter, PieceSink& out);

    size_t m_maxPending;
    uint32_t m_next = 0;
    bool m_started = false;
    std::vector<Early> m_early;
    size_t m_pendingBytes = 0;
};
