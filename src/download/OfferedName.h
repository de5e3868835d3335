#pragma once

#include <QString>

// The name the new-download dialog proposes for an item from the browser when its
// address gives none: the file name that Content-Disposition gives, else the page's
// title with an extension taken from the content type.
struct OfferedName {
    QString name;      // without extension, cleaned for the file system
    QString extension; // lower case, without the dot

    bool isEmpty() const { return name.isEmpty(); }

    // Nothing when neither the disposition nor the title gives a name.
    static OfferedName From(const QString& contentDisposition, const QString& pageTitle, const QString& contentType);

    // The file name of a Content-Disposition value: filename* (RFC 5987, UTF-8 or
    // Latin-1) before filename; any folder part dropped. Empty when it names none.
    static QString DispositionFileName(const QString& contentDisposition);
    // The extension a media content type stands for ("video/webm" gives "webm",
    // "audio/mpeg" "mp3"); empty for other types.
    static QString ExtensionOfType(const QString& contentType);
};
