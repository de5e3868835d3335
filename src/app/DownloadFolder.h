#pragma once

#include <QString>

// The default download folder made ready at load: created when missing (one level
// only), and turned into the folder text new jobs start from.
struct DownloadFolderResult {
    bool ok = true;
    // The folder without its trailing separator, for the invalid-folder message.
    QString checkedPath;
    // The cleaned folder text with a trailing separator.
    QString downloadPath;
};

DownloadFolderResult prepareDownloadFolder(const QString& defaultLocation);

// "'" + path + "' is Invalid Save Directory!"
QString invalidSaveDirectoryMessage(const QString& path);
