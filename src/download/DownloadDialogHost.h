#pragma once

#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

class JobQueue;
class UrlContentTypes;

// What a new-download dialog reaches of the main window and the options. The main
// window owns it and outlives every dialog.
struct DownloadDialogHost {
    // Where the dialog submits its job.
    JobQueue& queue;
    // The target folders offered in every dialog while the program runs; a dialog
    // replaces them when the user browses or clears.
    QStringList& targetFolders;
    // The live settings, DefaultLocation expanded.
    std::function<AppSettings()> settings;
    // "Download immediately" of section "Download", read and written straight in the file.
    std::function<bool()> downloadImmediately;
    std::function<void(bool)> setDownloadImmediately;
    // The main window's download folder, with a trailing separator.
    std::function<QString()> downloadPath;
    // Switches the main window to the job list (btnDownload_Click).
    std::function<void()> showJobList;
    // Drops the dialog's entry from the addresses with an open dialog.
    std::function<void(const QString& offerKey)> forgetOffer;
    // Content types the monitor recorded; may be null.
    UrlContentTypes* contentTypes = nullptr;
};
