#include "download/StringOperation.h"

#include "download/UrlContentTypes.h"
#include "platform/WebName.h"
#include "settings/DownloadLocation.h"

QString JobFolderText(const QString& folder)
{
    return DownloadLocation::folderText(folder);
}

QString FileNameFromUrl(const QString& url, UrlContentTypes& contentTypes)
{
    const QString segment =
        WebName::cleaned(CleanFileName(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1)), WebName::Keep::End);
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
