#include "download/DownloadDefaults.h"

#include "download/StringOperation.h"
#include "platform/WebName.h"

#include <cmath>

DownloadDefaults DownloadDefaults::derive(const QString& url, UrlContentTypes* contentTypes, const QTime& now)
{
    DownloadDefaults d;
    const QString lower = url.toLower();
    d.audio = lower.endsWith(QLatin1String(".mp3")) || lower.endsWith(QLatin1String(".wma"));

    const QString name = contentTypes ? FileNameFromUrl(url, *contentTypes) : QString();
    QString base;
    if (!name.isEmpty()) {
        base = NameBeforeFirstDot(name.right(10));
        d.extension = WebName::extension(ExtensionOf(name));
        d.named = true;
    } else {
        base = TimeOfDayName(now);
        d.extension = QStringLiteral("flv");
    }
    if (!d.extension.isEmpty())
        d.formatText = OriginalFormatText(d.extension);
    d.saveName = WebName::fileName(SiteLabelOf(url) + QLatin1Char('_') + base, TimeOfDayName(now));
    return d;
}

QString OriginalFormatText(const QString& extension)
{
    return QStringLiteral("Original Format(No Conversion)(*.") + extension + QLatin1Char(')');
}

bool IsFormatHeading(const QString& formatText)
{
    return formatText.contains(QLatin1String("----"));
}

QString TimeOfDayName(const QTime& time)
{
    QString text = time.toString(QStringLiteral("h:mm:ss AP"));
    text.remove(QLatin1Char(':'));
    text.remove(QLatin1String(" AM"));
    text.remove(QLatin1String(" PM"));
    return text;
}

QString DiskSpaceText(double gigabytes)
{
    // Hundredths counted in whole numbers, so 12.3 is not shown as 12.29.
    const auto hundredths = static_cast<qint64>(std::floor(gigabytes * 100.0 + 1e-7));
    QString text = QString::number(hundredths / 100);
    const qint64 rest = hundredths % 100;
    if (rest != 0) {
        text += QLatin1Char('.') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return QStringLiteral("Disk Space:") + text + QStringLiteral("GB");
}
