#pragma once

#include <QString>
#include <QTime>

class UrlContentTypes;

// What the new-download dialog proposes for a detected address, and the texts it shows.
struct DownloadDefaults {
    QString saveName;   // file name without extension: site label, "_", name
    QString extension;  // kept with the name box, not editable
    QString formatText; // the first entry of the format list: keep the file as it is
    bool audio = false; // the format list holds the audio formats
    bool named = false; // the address gave the name (not the time of day)

    // The address's own name (only its last 10 characters, up to their first "."), or the
    // time of day when the address gives none, after the site label and "_".
    static DownloadDefaults derive(const QString& url, UrlContentTypes* contentTypes, const QTime& now);
};

// "Original Format(No Conversion)(*.flv)".
QString OriginalFormatText(const QString& extension);
// A heading line of the format list, which is never chosen.
bool IsFormatHeading(const QString& formatText);
// 10:32:07 PM gives "103207".
QString TimeOfDayName(const QTime& time);
// "Disk Space:12.34GB": the gigabytes cut (not rounded) after two decimals, without
// trailing zeros.
QString DiskSpaceText(double gigabytes);
