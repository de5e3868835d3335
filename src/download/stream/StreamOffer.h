#pragma once

#include "download/DownloadDefaults.h"
#include "download/stream/StreamInfo.h"

#include <QString>
#include <QStringList>
#include <QTime>

// What the "Creat New Download" dialog shows for a stream: the size estimate for the
// chosen quality, the quality box (only with a choice), the note for a live or protected
// stream, whether it can be started, and the name it proposes (.mp4).
namespace StreamOffer {

// "File Size:~12.34MB (estimate)" from the quality's bit rate and the duration;
// "File Size:live" for a recording; "File Size:unknown" without figures.
QString fileSizeText(const StreamInfo& info, int quality);
// The qualities the box offers, as places in info.qualities, highest first: those with a
// picture when there is one (an audio rendition listed as a variant is left out), else all.
QList<int> boxQualities(const StreamInfo& info);
// One label per offered quality, highest first ("1280x720, 2.50 Mbps").
QStringList qualityLabels(const StreamInfo& info);
bool showsQualityBox(const StreamInfo& info);

// The audio box of a quality: its audio languages when it has more than one (else none),
// their labels ("English (en)") and the place of the one the stream plays by default.
struct AudioChoice {
    QStringList languages;
    QStringList labels;
    int chosen = 0;
    bool shown() const { return languages.size() > 1; }
};
AudioChoice audioChoice(const StreamInfo& info, int quality);
// A protected stream is shown but never started.
bool canStart(const StreamInfo& info);
// The line the dialog shows under the size; empty for a plain stream.
QString note(const StreamInfo& info);
// The name as for files (the page title when known, else the address), with the
// extension mp4 and the original format "(*.mp4)".
DownloadDefaults defaults(const QString& url, const QString& pageTitle, const QTime& now);

} // namespace StreamOffer
