#pragma once

#include <QString>
#include <QStringList>

// What the video monitor knows about a detected address when a name is made for it:
// the known media suffixes and the content type its reply carried.
class UrlContentTypes {
public:
    virtual ~UrlContentTypes() = default;

    // The known media suffixes, in the order they are tried.
    virtual QStringList RegularSuffixes() const = 0;
    // The extension that the content type recorded for exactly this address maps to;
    // empty when no type was recorded or the type is not a known one.
    virtual QString ExtensionOfUrlType(const QString& url) const = 0;
    // Drops what was recorded for the address.
    virtual void ForgetUrl(const QString& url) = 0;
};
