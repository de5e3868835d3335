#pragma once

#include "app/JobHost.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloadOpener.h"
#include "download/MonitorContentTypes.h"

class MonitorLink;
class frmMain;
class frmOptions;

// Joins the main window, the options and the video monitor to the new-download
// dialogs: detected addresses are probed and offered, accepted ones run as jobs,
// and the scheduler restarts download rows through hidden dialogs. Outlives them all.
class DownloadWiring {
public:
    DownloadWiring(frmMain& main, frmOptions& options, MonitorLink& monitor);
    ~DownloadWiring();

    DownloadOpener& opener() { return opener_; }

private:
    MonitorContentTypes naming_;
    JobHost jobHost_;
    DownloadDialogHost dialogHost_;
    DownloadOpener opener_;
};
