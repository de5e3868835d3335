#include "download/StringOperation.h"

#include "download/PartialFile.h"
#include "download/UrlContentTypes.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemServices.h"
#include "settings/DownloadLocation.h"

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

QString JobFolderText(const QString& folder)
{
    return DownloadLocation::folderText(folder);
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

QString FileNameFromUrl(const QString& url, UrlContentTypes& contentTypes)
{
    const QString segment = CleanFileName(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1));
    for (const QString& suffix : contentTypes.RegularSuffixes()) {
        if (!suffix.isEmpty() && segment.endsWith(suffix.toLower(), Qt::CaseSensitive))
            return segment;
    }
    const QString extension = contentTypes.ExtensionOfUrlType(url);
    if (extension.isEmpty())
        return QString();
    contentTypes.ForgetUrl(url);
    return segment + QLatin1Char('.') + extension;
}

QString SiteLabelOf(const QString& url)
{
    const qsizetype p = url.indexOf(QLatin1String("//"));
    if (p < 0)
        return QString();
    const qsizetype q = url.indexOf(QLatin1Char('/'), p + 2);
    if (q < 0)
        return QString();
    const QString host = url.mid(p + 2, q - p - 2);
    const qsizetype b = host.lastIndexOf(QLatin1Char('.'));
    if (b <= 0)
        return QString();
    const qsizetype c = host.lastIndexOf(QLatin1Char('.'), b - 1);
    if (c < 0)
        return QString();
    return host.mid(c + 1, b - c - 1);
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

bool NameTaken(const QString& path)
{
    return FileExists(path) || FileExists(PartialFile::pathOf(path));
}
