#pragma once

#include <QString>

// The system's version record as the old desktop reported it.
struct WindowsVersionRecord {
    enum class Platform { Win9x, NT, Other };
    Platform platform = Platform::Other;
    int major = 0;
    int minor = 0;
    QString servicePack;
};

// Short system name for a version record ("XP", "Vista", "98 SE", ...; empty when unknown).
QString GetWindowsShortName(const WindowsVersionRecord& version);

// Short name of the running system. Linux reports no such record, so the result is empty.
QString GetWindowsShortName();
