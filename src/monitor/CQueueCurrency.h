#pragma once

#include "monitor/TickClock.h"

#include <cstdint>
#include <vector>

// A small queue of recent currency values (64-bit fixed point, the value times 10,000)
// with a millisecond stamp per slot. Slots are numbered from 1; stamps stay with their
// slot when values move.
class CQueueCurrency {
public:
    explicit CQueueCurrency(TickClock clock = SteadyTicks);

    // Makes lngCount slots, values and stamps 0, cursor at slot 1.
    void Create(std::int32_t lngCount);
    // Moves every value one slot towards slot 1 (slot 1's value is dropped), puts Value in
    // the last slot and stamps that slot with now.
    void Push(std::int64_t Value);
    // Between 1 and Count: that slot's value, nothing else changes. Otherwise a cursor
    // read: ElapsedTime = now - the cursor slot's stamp (modulo 2^32), the slot is stamped
    // with now, its value is the result and the cursor moves on (after Count, to 1).
    // Without slots: 0.
    std::int64_t Peek(std::int32_t lngIndex);

    std::int32_t Count() const { return std::int32_t(m_values.size()); }
    std::uint32_t ElapsedTime() const { return m_elapsed; }

private:
    TickClock m_clock;
    std::vector<std::int64_t> m_values;
    std::vector<std::uint32_t> m_stamps;
    std::size_t m_cursor = 0; // 0-based
    std::uint32_t m_elapsed = 0;
};
