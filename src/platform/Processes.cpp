#include "platform/Processes.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ProcessMatching {

QString comparableName(const QString& name, bool addExtension)
{
    QString n = name.toLower();
    if (addExtension) {
        static const char* const known[] = {".exe", ".com", ".dll", ".wxe"};
        bool hasOne = false;
        for (const char* ext : known)
            hasOne = hasOne || n.endsWith(QLatin1String(ext));
        if (!hasOne)
            n += QStringLiteral(".exe");
    }
    return n;
}

std::optional<pid_t> firstMatch(const std::vector<ProcessEntry>& snapshot, const QString& name, uid_t self)
{
    for (const ProcessEntry& p : snapshot) {
        if (p.uid == self && p.executableName.compare(name, Qt::CaseInsensitive) == 0)
            return p.pid;
    }
    return std::nullopt;
}

} // namespace ProcessMatching

namespace {

const QString kProc = QStringLiteral("/proc/");

QString executableNameOf(const QString& pidDir)
{
    // A zombie or a process of another user has no readable executable link.
    QString target = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (target.isEmpty())
        return {};
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

bool isGone(pid_t pid)
{
    QFile stat(kProc + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // State follows the parenthesised command name; a zombie has ended already.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z';
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (isGone(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return isGone(pid);
}

} // namespace

std::vector<ProcessEntry> ProcessSnapshot()
{
    std::vector<ProcessEntry> snapshot;
    const QDir proc(kProc);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        const QString dir = kProc + entry;
        const QString exe = executableNameOf(dir);
        if (exe.isEmpty())
            continue;
        snapshot.push_back(ProcessEntry{pid, uid_t(QFileInfo(dir).ownerId()), exe});
    }
    return snapshot;
}

bool IsProcessRunning(const QString& name, bool addExtension)
{
    const QString n = ProcessMatching::comparableName(name, addExtension);
    return ProcessMatching::firstMatch(ProcessSnapshot(), n, getuid()).has_value();
}

bool KillProcessByName(const QString& name)
{
    const auto pid = ProcessMatching::firstMatch(ProcessSnapshot(), name, getuid());
    if (!pid)
        return false;
    // Ask politely first so a tool can end its own children; insist if it does not.
    if (kill(*pid, SIGTERM) != 0)
        return false;
    if (waitUntilGone(*pid, std::chrono::milliseconds(1500)))
        return true;
    if (kill(*pid, SIGKILL) != 0)
        return isGone(*pid);
    return waitUntilGone(*pid, std::chrono::milliseconds(1500));
}
