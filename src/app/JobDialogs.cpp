#include "app/JobDialogs.h"

#include "app/MonitorLink.h"
#include "app/frmMain.h"
#include "settings/frmOptions.h"

JobDialogs::JobDialogs(frmMain& main, frmOptions& options, MonitorLink& monitor)
    : main_(main)
    , naming_(monitor.rules().Types(), monitor.rules().Sockets())
    , dialogHost_{main.host(),
                  main.TargetFolders,
                  [&options] { return options.settings(); },
                  [&options] { return options.DownloadImmediately(); },
                  [&options](bool on) { options.SetDownloadImmediately(on); },
                  [&main] { return main.DownloadPath; },
                  [&main] { main.btnDownload_Click(); },
                  {},
                  &naming_}
    , downloads_(dialogHost_)
    , conversions_(main.host(), [&options] { return options.settings().DefaultLocation; },
                   [&main] { main.btnDownload_Click(); }, &main)
{
    main.downloadWindowOpener = [this](const QString& url, const QString& playPath) {
        downloads_.PopDownloadWindow(url, playPath);
    };
    main.conversionDialogOpener = [this](const QString& inputFile) { conversions_.Open(inputFile); };
}

JobDialogs::~JobDialogs()
{
    main_.downloadWindowOpener = nullptr;
    main_.conversionDialogOpener = nullptr;
}
