#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>
#include <vector>

// One running process as the snapshot sees it.
struct ProcessEntry {
    pid_t pid = 0;
    uid_t uid = 0;
    QString executableName; // file name only, without folder
};

namespace ProcessMatching {

// The name compared with executable names: lower case, with ".exe" appended when asked
// and the name ends in none of ".exe", ".com", ".dll" and ".wxe".
QString comparableName(const QString& name, bool addExtension);

// The first process of user self whose executable name equals name, ignoring case.
// Processes of other users are never chosen: they are not ours to see or end.
std::optional<pid_t> firstMatch(const std::vector<ProcessEntry>& snapshot, const QString& name, uid_t self);

} // namespace ProcessMatching

// The processes whose executable can be read (on Linux: those of this user, from /proc).
std::vector<ProcessEntry> ProcessSnapshot();

bool IsProcessRunning(const QString& name, bool addExtension);

// Ends the first process of this user whose executable is called name (case ignored).
// True when it was asked to end and went away.
bool KillProcessByName(const QString& name);
