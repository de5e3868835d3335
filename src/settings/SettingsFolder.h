#pragma once

#include <QString>

// Where "setting.ini" and the update file "version.ini" live. A program folder this user
// may write (the build tree) keeps them; an installed program folder is read-only, so each
// user gets <config home>/tidewatch/ instead, laid from the shipped "setting.ini" on first
// start. Folders here always end in the platform separator.
namespace SettingsFolder {

// The folder for the program in programFolder; configHome is $XDG_CONFIG_HOME or its
// default ~/.config.
QString forProgram(const QString& programFolder, const QString& configHome);

// forProgram() for this program and this user.
QString path();

// $XDG_CONFIG_HOME, or ~/.config when it is not set.
QString configHome();

// Copies the shipped "setting.ini" of programFolder into folder (made when missing) when
// folder has none; a file already there is never replaced. True when folder holds a
// "setting.ini" afterwards.
bool layShippedSettings(const QString& programFolder, const QString& folder);

} // namespace SettingsFolder
