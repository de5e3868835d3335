#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A DASH manifest as far as the offer and the download need it: the video and audio
// representations in manifest order, the duration, whether it is live, whether any part
// is protected.
struct DashRepresentation {
    QString id;
    QString mimeType;
    QString codecs;
    qint64 bandwidth = 0;
    int width = 0;
    int height = 0;
};

struct DashManifest {
    bool dynamic = false;   // type="dynamic": live
    double duration = -1;   // seconds; -1 when the manifest gives none
    bool isProtected = false; // a ContentProtection element anywhere
    QList<DashRepresentation> video;
    QList<DashRepresentation> audio;

    // Nothing when the text is not an MPD document.
    static std::optional<DashManifest> parse(const QByteArray& text);
    // An ISO 8601 duration such as "PT1H2M3.5S" or "P1DT2H" in seconds; nothing when
    // the text is not one.
    static std::optional<double> parseDuration(QStringView text);
};
