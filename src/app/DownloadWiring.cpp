#include "app/DownloadWiring.h"

#include "app/MonitorLink.h"
#include "app/frmMain.h"
#include "settings/frmOptions.h"

DownloadWiring::DownloadWiring(frmMain& main, frmOptions& options, MonitorLink& monitor)
    : naming_(monitor.rules().Types(), monitor.rules().Sockets())
    , jobHost_{main.jobs(), main.scheduler(), [&main] { main.selectLastRow(); }, [&main] { main.ReSetBtnState(); },
               [&options] { return options.settings().DeleteOriginal; }, [&main] { main.jobStarted(); }}
    , dialogHost_{jobHost_,
                  main.TargetFolders,
                  [&options] { return options.settings(); },
                  [&options] { return options.DownloadImmediately(); },
                  [&options](bool on) { options.SetDownloadImmediately(on); },
                  [&main] { return main.DownloadPath; },
                  [&main] { main.btnDownload_Click(); },
                  {},
                  &naming_}
    , opener_(dialogHost_)
{
    main.downloadWindowOpener = [this](const QString& url, const QString& playPath) {
        opener_.PopDownloadWindow(url, playPath);
    };
}

DownloadWiring::~DownloadWiring() = default;
