#pragma once

#include <QString>

class UrlContentTypes;

// Name and path helpers: addresses into file names, clean names and folder texts, free
// file names and free disk space. None of them fails loudly: a failure gives an empty
// text or 0. Folders use the platform separator.

// The text with each of "：", ":", "/", "*", "?", "<", ">", "|" replaced by "_".
QString CleanFileName(const QString& text);
// The folder with "：", "*", "?", "<", ">", "|" replaced by "_" and a trailing separator.
QString JobFolderText(const QString& folder);
// The folder without its trailing separator.
QString ExcludeBackSlash(const QString& folder);
// The characters before the first "."; empty when there is none.
QString NameBeforeFirstDot(const QString& fileName);
// The characters after the last ".", lower case; the whole text lower case without ".".
QString ExtensionOf(const QString& fileName);
// The cleaned last segment of the address when it ends in a known suffix (no dot
// needed); else that segment with the extension of the address's recorded content type,
// whose record is then used up; else empty.
QString FileNameFromUrl(const QString& url, UrlContentTypes& contentTypes);
// The second-level label of the address's host ("example" of www.example.com/...);
// empty for a host of fewer than three labels or an address without a path.
QString SiteLabelOf(const QString& url);
// The first free numbered variant name(n) of the name in the folder, n from 1; with
// `withExtension` followed by the extension. Empty when the folder or name is empty.
QString GetFreeFileName(const QString& folder, const QString& name, const QString& extension,
                        bool withExtension);
// Free space of the volume holding the path, in gigabytes (bytes / 1024^3); 0 on failure.
double FreeSpaceGB(const QString& path);
// A size as the job list shows it: megabytes with two decimals and "MB" (0.95MB).
QString MegabytesText(qint64 bytes);
// True for a file (not a folder) at exactly this path.
bool FileExists(const QString& path);
// True when a new download may not use this target: the file exists, or the partial file
// of a transfer into it does.
bool NameTaken(const QString& path);
