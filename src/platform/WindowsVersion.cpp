#include "platform/WindowsVersion.h"

namespace {

QChar firstLower(const QString& text)
{
    return text.isEmpty() ? QChar() : text.front().toLower();
}

QString win9xName(const WindowsVersionRecord& v)
{
    if (v.major != 4)
        return QStringLiteral("9x version");
    const QChar sp = firstLower(v.servicePack);
    switch (v.minor) {
    case 0:
        return (sp == u'b' || sp == u'c' || sp == u',') ? QStringLiteral("95 OSR2") : QStringLiteral("95");
    case 10:
        return sp == u'a' ? QStringLiteral("98 SE") : QStringLiteral("98");
    case 90:
        return QStringLiteral("ME");
    default:
        return {};
    }
}

QString ntName(const WindowsVersionRecord& v)
{
    if (v.major <= 4)
        return QStringLiteral("NT");
    if (v.major == 5) {
        switch (v.minor) {
        case 0: return QStringLiteral("2000");
        case 1: return QStringLiteral("XP");
        case 2: return QStringLiteral("Server 2003");
        default: return {};
        }
    }
    if (v.major == 6)
        return QStringLiteral("Vista");
    return QStringLiteral("Unknown");
}

} // namespace

QString GetWindowsShortName(const WindowsVersionRecord& version)
{
    switch (version.platform) {
    case WindowsVersionRecord::Platform::Win9x: return win9xName(version);
    case WindowsVersionRecord::Platform::NT: return ntName(version);
    case WindowsVersionRecord::Platform::Other: break;
    }
    return {};
}

QString GetWindowsShortName()
{
    return GetWindowsShortName(WindowsVersionRecord{});
}
