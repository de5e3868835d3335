#pragma once

#include <cstdint>

// The second capture control, built on the packet-capture library. It is only
// initialised and ended: initialisation makes the program folder the current folder and
// counts the capture adapters; it never captures.
class SnifferV {
public:
    SnifferV();
    ~SnifferV();
    SnifferV(const SnifferV&) = delete;
    SnifferV& operator=(const SnifferV&) = delete;

    std::int32_t TimeOut() const { return m_timeOut; }
    void SetTimeOut(std::int32_t timeOut) { m_timeOut = timeOut; }
    // What initialisation counted; 0 when the library failed, and after the end.
    std::int16_t AdapterCount() const { return m_adapterCount; }

    // The adapters the packet-capture library lists; 0 when it cannot list them.
    static std::int16_t CountAdapters();

private:
    std::int32_t m_timeOut = 0;
    std::int16_t m_adapterCount = 0;
};
