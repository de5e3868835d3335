#pragma once

#include <QString>

// File-name helpers shared by downloads and conversions: clean names, free numbered names,
// size texts and free disk space. None of them fails loudly: a failure gives an empty text
// or 0. Folders use the platform separator.

// The text with each of "：", ":", "/", "*", "?", "<", ">", "|" replaced by "_".
QString CleanFileName(const QString& text);
// The folder without its trailing separator.
QString ExcludeBackSlash(const QString& folder);
// The characters before the first "."; empty when there is none.
QString NameBeforeFirstDot(const QString& fileName);
// The characters after the last ".", lower case; the whole text lower case without ".".
QString ExtensionOf(const QString& fileName);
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
// The partial file an HTTP transfer writes beside its target: "<target>.part".
QString PartialFileOf(const QString& target);
// True when a new download may not use this target: the file exists, or the partial file
// of a transfer into it does.
bool NameTaken(const QString& path);

// Where a finished file went, or why it could not be moved.
struct Landing {
    QString path;    // when problem is empty
    QString problem;
};
// Moves a job's finished file `from` into `target` without replacing a file there, even
// one that appears while it moves: when the name is taken, the file takes the first free
// numbered name beside it ("clip(1).mp4"), as the new-download dialog's Rename does. Only
// a file this program put there itself in this run, unchanged since, is replaced (a
// finished job started again), or any file with Replace::Always (the program's own files,
// such as the update check's). The landed file counts as the program's own from then on.
enum class Replace { OwnFilesOnly, Always };
Landing MoveIntoPlace(const QString& from, const QString& target, Replace replace = Replace::OwnFilesOnly);
// Counts the file at `path`, as it is now, as one this program made (an empty file that
// holds a name until the data comes), so that MoveIntoPlace may replace it.
void RememberOwnFile(const QString& path);
