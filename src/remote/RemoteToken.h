#pragma once

#include <QString>

#include <optional>

// The engine's token, kept in "remote-token" beside setting.ini, readable by its owner only.
// It never goes into setting.ini.
namespace RemoteToken {

// The file in `settingsFolder` (which ends in a separator).
QString filePath(const QString& settingsFolder);
// The kept token; empty when there is none.
QString read(const QString& settingsFolder);
// Keeps the token (an empty one removes the file); the reason when it could not.
std::optional<QString> write(const QString& settingsFolder, const QString& token);

} // namespace RemoteToken
