#pragma once

#include <QString>

// The default download folder text and its two placeholders: "<HomeDrive>" plus a separator
// stands for the home folder, "<app>" plus a separator for the program folder. Placeholders
// are written with the platform separator; the "\" form of older files is understood too.
namespace DownloadLocation {

// The home folder ($HOME) with a trailing separator.
QString homeDrive();

QString homeDrivePlaceholder(); // "<HomeDrive>" + separator
QString appPlaceholder();       // "<app>" + separator

// "<HomeDrive>" + separator + "Downloads" + separator.
QString defaultText();

// Replaces "<app>" and then "<HomeDrive>" (each with either separator) by the folders,
// which must end in a separator. When a placeholder came in its "\" form, the rest of the
// text is taken to use "\" as separator too.
QString expand(const QString& text, const QString& programFolder, const QString& homeFolder);

// The form written to the file: a folder inside the program folder (compared with case)
// starts with "<app>" + separator; any other folder is written as it is.
QString storedForm(const QString& folder, const QString& programFolder);

// A chosen folder as a download folder text: characters that a folder name of ours never
// holds ("：", "*", "?", "<", ">", "|") become "_", and a trailing separator is added.
QString folderText(const QString& folder);

} // namespace DownloadLocation
