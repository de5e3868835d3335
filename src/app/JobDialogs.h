#pragma once

#include "convert/ConvertOpener.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloadOpener.h"
#include "download/MonitorContentTypes.h"

class MonitorLink;
class frmMain;
class frmOptions;

// The dialogs that make jobs, joined to the main window, the options and the video
// monitor: detected addresses are probed and offered, the Convert page and "Convert
// Selected Item" open conversion dialogs. Outlives every dialog.
class JobDialogs {
public:
    JobDialogs(frmMain& main, frmOptions& options, MonitorLink& monitor);
    ~JobDialogs();

    DownloadOpener& downloads() { return downloads_; }
    ConvertOpener& conversions() { return conversions_; }

private:
    frmMain& main_;
    MonitorContentTypes naming_;
    DownloadDialogHost dialogHost_;
    DownloadOpener downloads_;
    ConvertOpener conversions_;
};
