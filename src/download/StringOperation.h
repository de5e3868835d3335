#pragma once

#include "platform/FileNames.h"

#include <QString>

class UrlContentTypes;

// Name helpers of the new-download dialog: addresses into file names and folder texts.
// None of them fails loudly: a failure gives an empty text.

// The folder with "：", "*", "?", "<", ">", "|" replaced by "_" and a trailing separator.
QString JobFolderText(const QString& folder);
// The cleaned last segment of the address when it ends in a known suffix (no dot
// needed); else that segment with the extension of the address's recorded content type,
// whose record is then used up; else empty.
QString FileNameFromUrl(const QString& url, UrlContentTypes& contentTypes);
// The second-level label of the address's host ("example" of www.example.com/...);
// empty for a host of fewer than three labels or an address without a path.
QString SiteLabelOf(const QString& url);
