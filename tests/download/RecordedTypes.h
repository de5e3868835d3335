#pragma once

#include "download/UrlContentTypes.h"

#include <QHash>

// The monitor's record of content types, reduced to what naming asks of it.
class RecordedTypes : public UrlContentTypes {
public:
    QStringList RegularSuffixes() const override
    {
        return QStringLiteral("flv,f4v,wmv,asf,3gp,3g2,mp4,m4v,rm,rmvb,mov,avi,mpg,mpeg,mp3,wma,wav")
            .split(QLatin1Char(','));
    }
    QString ExtensionOfUrlType(const QString& url) const override
    {
        const QString type = types.value(url).toLower();
        if (type == QLatin1String("video/flv") || type == QLatin1String("video/x-flv"))
            return QStringLiteral("flv");
        if (type == QLatin1String("video/mp4") || type == QLatin1String("video/x-mp4"))
            return QStringLiteral("mp4");
        return QString();
    }
    void ForgetUrl(const QString& url) override { types.remove(url); }

    QHash<QString, QString> types;
};
