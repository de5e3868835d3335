#pragma once

#include <QString>

#include <cstdint>

// Milliseconds of a steady clock kept in 32 bits: it wraps, so compare ticks by
// their difference modulo 2^32.
std::uint32_t GetTickCount();

// Milliseconds from since to now across a wrap of the tick counter.
inline std::uint32_t TicksSince(std::uint32_t since, std::uint32_t now)
{
    return now - since;
}

// Free bytes for this user on the volume that holds path; 0 when it cannot be read.
qint64 FreeDiskSpaceBytes(const QString& path);

// The short form of an existing file's path: its canonical path. Empty when missing.
QString GetShortPathName(const QString& path);
