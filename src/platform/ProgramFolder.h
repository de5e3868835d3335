#pragma once

#include <QString>

// The program folder: where the executable, "Core.dll", the tool adapters and
// "setting.ini" live. Always ends in the platform separator.
namespace ProgramFolder {

QString path();

// Tests and tools that do not run from the program folder point it elsewhere.
void setPath(const QString& folder);

// Appends the separator unless the text already ends in one.
QString withTrailingSeparator(const QString& folder);

} // namespace ProgramFolder
