#include "app/DownloadFolder.h"

#include "settings/DownloadLocation.h"

#include <QDir>
#include <QFileInfo>

DownloadFolderResult prepareDownloadFolder(const QString& defaultLocation)
{
    DownloadFolderResult result;
    const QString sep = QDir::separator();
    QString path = defaultLocation;
    if (path.endsWith(sep))
        path.chop(1);
    result.checkedPath = path;
    // A text without any separator (a bare drive or name) is neither tested nor created.
    if (path.contains(sep)) {
        const QFileInfo info(path);
        if (!info.isDir())
            result.ok = !info.exists() && QDir().mkdir(path);
    }
    result.downloadPath = DownloadLocation::folderText(defaultLocation);
    return result;
}

QString invalidSaveDirectoryMessage(const QString& path)
{
    return u'\'' + path + QStringLiteral("' is Invalid Save Directory!");
}
