#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A file only its owner may read (mode 0600), for what must not leak: request headers, an
// engine's token. Written beside itself under "<path>.new" and renamed over the old one, so
// a crash leaves the old file or the new, never a torn one, and never a moment readable by
// others. The reason when it could not be written.
std::optional<QString> WritePrivateFile(const QString& path, const QByteArray& bytes);
