#include "platform/FileNames.h"

#include "platform/ProgramFolder.h"
#include "platform/SystemServices.h"

#include <QDir>
#include <QFileInfo>

QString CleanFileName(const QString& text)
{
    QString clean = text;
    for (const QChar c : {QChar(0xFF1A), QChar(u':'), QChar(u'/'), QChar(u'*'), QChar(u'?'), QChar(u'<'),
                          QChar(u'>'), QChar(u'|')})
        clean.replace(c, QLatin1Char('_'));
    return clean;
}

QString ExcludeBackSlash(const QString& folder)
{
    if (folder.endsWith(QDir::separator()))
        return folder.chopped(1);
    return folder;
}

QString NameBeforeFirstDot(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.left(dot);
}

QString ExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return fileName.mid(dot + 1).toLower();
}

QString GetFreeFileName(const QString& folder, const QString& name, const QString& extension,
                        bool withExtension)
{
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString dir = ProgramFolder::withTrailingSeparator(folder);
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    for (qint64 n = 1;; ++n) {
        const QString numbered = name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        if (!NameTaken(dir + numbered + ext))
            return withExtension ? numbered + ext : numbered;
    }
}

QString MegabytesText(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 2) + QStringLiteral("MB");
}

double FreeSpaceGB(const QString& path)
{
    if (path.isEmpty())
        return 0;
    return double(FreeDiskSpaceBytes(path)) / 1024.0 / 1024.0 / 1024.0;
}

bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString PartialFileOf(const QString& target)
{
    return target + QStringLiteral(".part");
}

bool NameTaken(const QString& path)
{
    // A stream's work folder "<target>.parts" belongs to the job that saves into the target.
    return FileExists(path) || FileExists(PartialFileOf(path)) || QFileInfo(path + QStringLiteral(".parts")).isDir();
}
