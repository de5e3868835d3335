#include "monitor/CQueueCurrency.h"

#include <algorithm>

CQueueCurrency::CQueueCurrency(TickClock clock)
    : m_clock(std::move(clock))
{
}

void CQueueCurrency::Create(std::int32_t lngCount)
{
    const std::size_t n = std::size_t(std::max(lngCount, 0));
    m_values.assign(n, 0);
    m_stamps.assign(n, 0);
    m_cursor = 0;
}

void CQueueCurrency::Push(std::int64_t Value)
{
    if (m_values.empty())
        return;
    std::rotate(m_values.begin(), m_values.begin() + 1, m_values.end());
    m_values.back() = Value;
    m_stamps.back() = m_clock();
}

std::int64_t CQueueCurrency::Peek(std::int32_t lngIndex)
{
    if (m_values.empty())
        return 0;
    if (lngIndex >= 1 && lngIndex <= Count())
        return m_values[std::size_t(lngIndex - 1)];
    const std::uint32_t now = m_clock();
    m_elapsed = now - m_stamps[m_cursor];
    m_stamps[m_cursor] = now;
    const std::int64_t value = m_values[m_cursor];
    m_cursor = (m_cursor + 1) % m_values.size();
    return value;
}
