#include "platform/SystemServices.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <chrono>

std::uint32_t GetTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

qint64 FreeDiskSpaceBytes(const QString& path)
{
    // The volume of the nearest existing folder: a target folder may not exist yet.
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return 0;
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    if (!storage.isValid() || !storage.isReady())
        return 0;
    return qMax<qint64>(0, storage.bytesAvailable());
}

QString GetShortPathName(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}
