#include "remote/RemoteToken.h"

#include "platform/PrivateFile.h"

#include <QFile>

namespace RemoteToken {

QString filePath(const QString& settingsFolder)
{
    return settingsFolder + QStringLiteral("remote-token");
}

QString read(const QString& settingsFolder)
{
    QFile file(filePath(settingsFolder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A token is one short line; a file that grew by mistake is not read whole.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

std::optional<QString> write(const QString& settingsFolder, const QString& token)
{
    const QString path = filePath(settingsFolder);
    if (token.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("%1 could not be removed").arg(path);
        return std::nullopt;
    }
    return WritePrivateFile(path, token.toUtf8() + '\n');
}

} // namespace RemoteToken
