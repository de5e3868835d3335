#pragma once

#include <QString>
#include <QUrl>

// Opens file with the program the desktop associates with its type. Failures are not reported.
void OpenWithAssociatedProgram(const QString& file);

// Opens a web address in the default browser. Failures are not reported.
void OpenWebAddress(const QString& address);

// What the file manager is asked to show for a path.
struct FileManagerRequest {
    enum class Kind { Nothing, ShowFolder, ShowItem };
    Kind kind = Kind::Nothing;
    QUrl target;       // the folder to open, or the item to select
    QUrl parentFolder; // the folder holding the item (the fallback when no file manager answers)
};

// A folder is opened itself, an existing file is shown selected in its folder, a
// missing path shows nothing.
FileManagerRequest planShowInFileManager(const QString& path);

// Shows path in the desktop's file manager; without one, opens the folder.
void ShowInFileManager(const QString& path);
