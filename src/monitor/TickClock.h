#pragma once

#include <cstdint>
#include <functional>

// A millisecond tick counter kept in 32 bits: it wraps, so ticks are compared by their
// difference modulo 2^32. Injectable so tests can drive the time.
using TickClock = std::function<std::uint32_t()>;

// Milliseconds of the steady clock, in 32 bits.
std::uint32_t SteadyTicks();
