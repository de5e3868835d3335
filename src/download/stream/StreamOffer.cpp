/*
 * Builds what the new-download dialog shows for a StreamInfo: the size text, the quality and audio
 * choices, the note, whether it may start, and a default name. boxQualities decides which entries
 * of info.qualities are offered, and qualityLabels and showsQualityBox both go through it. Box
 * rows therefore follow boxQualities, and a row must be mapped back through it before fileSizeText
 * or audioChoice, which take places in info.qualities.
 */
#include "download/stream/StreamOffer.h"

#include "download/StringOperation.h"
#include "platform/WebName.h"

#include <QLocale>
#include <QUrl>

namespace StreamOffer {

QString fileSizeText(const StreamInfo& info, int quality)
{
    // Live is tested first, so a recording never shows an estimate.
    if (info.live)
        return QStringLiteral("File Size:live");
    const qint64 bytes = info.estimatedBytes(quality);
    if (bytes < 0)
        return QStringLiteral("File Size:unknown");
    return QStringLiteral("File Size:~") + MegabytesText(bytes) + QStringLiteral(" (estimate)");
}

QList<int> boxQualities(const StreamInfo& info)
{
    QList<int> pictures, all;
    for (qsizetype i = 0; i < info.qualities.size(); ++i) {
        all << int(i);
        if (info.qualities[i].width > 0 && info.qualities[i].height > 0)
            pictures << int(i);
    }
    // A stream whose qualities have no picture offers all of them instead of none.
    return pictures.isEmpty() ? all : pictures;
}

QStringList qualityLabels(const StreamInfo& info)
{
    QStringList labels;
    for (const int i : boxQualities(info))
        labels << info.qualities[i].label();
    return labels;
}

bool showsQualityBox(const StreamInfo& info)
{
    return boxQualities(info).size() > 1;
}

AudioChoice audioChoice(const StreamInfo& info, int quality)
{
    AudioChoice choice;
    if (quality < 0 || quality >= info.qualities.size())
        return choice;
    const StreamQuality& q = info.qualities[quality];
    const QStringList languages = q.audioLanguages();
    // Fewer than two languages leaves the choice empty, so shown() is false.
    if (languages.size() < 2)
        return choice;
    choice.languages = languages;
    for (const QString& code : languages) {
        const QLocale locale(code);
        // An unknown code gives the C locale: the code alone says more.
        const bool known = locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage;
        // "en" gives "English (en)".
        choice.labels << (known ? QStringLiteral("%1 (%2)").arg(QLocale::languageToString(locale.language()), code) : code);
    }
    for (const StreamRendition& r : q.audios) {
        // chosen ends at the language of the last default rendition; it stays 0 when no rendition
        // is the default.
        for (qsizetype i = 0; q.isDefaultAudio(r) && i < languages.size(); ++i) {
            if (languages[i].compare(r.language, Qt::CaseInsensitive) == 0)
                choice.chosen = int(i);
        }
    }
    return choice;
}

bool canStart(const StreamInfo& info)
{
    return !info.isProtected && !info.qualities.isEmpty();
}

QString note(const StreamInfo& info)
{
    if (info.isProtected)
        return QStringLiteral("This stream is protected (DRM) and cannot be saved.");
    if (info.live)
        return QStringLiteral("Live stream: it is recorded until you press Stop.");
    return {};
}

DownloadDefaults defaults(const QString& url, const QString& pageTitle, const QTime& now)
{
    DownloadDefaults d;
    d.extension = QStringLiteral("mp4");
    d.formatText = OriginalFormatText(d.extension);
    const QString title = WebName::cleaned(CleanFileName(pageTitle.simplified()));
    // A non-empty title is used alone, without the site or the address.
    if (!title.isEmpty()) {
        d.saveName = title;
        return d;
    }
    // A playlist's own name ("index", "master") says little: its folder's name goes first.
    const QStringList parts = QUrl(url).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/live/stream1/index.m3u8" gives "stream1_index"; only the last 20 characters are kept
    // before cleaning.
    QString base = parts.size() >= 2 ? parts[parts.size() - 2] + QLatin1Char('_') : QString();
    base += parts.isEmpty() ? QString() : parts.last().section(QLatin1Char('.'), 0, 0);
    base = CleanFileName(base.right(20));
    if (base.isEmpty())
        base = TimeOfDayName(now);
    // The site's label goes in front, and the time of day is passed as a second name.
    d.saveName = WebName::fileName(SiteLabelOf(url) + QLatin1Char('_') + base, TimeOfDayName(now));
    return d;
}

} // namespace StreamOffer
