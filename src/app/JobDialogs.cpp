#include "app/JobDialogs.h"

#include "app/MonitorLink.h"
#include "app/frmMain.h"
#include "convert/frmConvertnew.h"
#include "download/frmDownload.h"
#include "settings/frmOptions.h"

#include <QApplication>

JobDialogs::JobDialogs(frmMain& main, frmOptions& options, MonitorLink& monitor)
    : main_(main)
    , naming_(monitor.rules().Types(), monitor.rules().Sockets())
    , dialogHost_{main.queue(),
                  main.TargetFolders,
                  [&options] { return options.settings(); },
                  [&options] { return options.DownloadImmediately(); },
                  [&options](bool on) { options.SetDownloadImmediately(on); },
                  [&main] { return main.DownloadPath; },
                  [&main] { main.btnDownload_Click(); },
                  {},
                  &naming_}
    , downloads_(dialogHost_)
    , conversions_(main.queue(), [&options] { return options.settings().DefaultLocation; },
                   [&main] { main.btnDownload_Click(); }, &main)
{
    QObject::connect(&main, &frmMain::downloadWindowWanted, &downloads_, &DownloadOpener::PopDownloadWindow);
    QObject::connect(&monitor, &MonitorLink::streamFound, &downloads_, &DownloadOpener::PopStreamWindow);
    QObject::connect(&monitor, &MonitorLink::browserItemFound, &downloads_, &DownloadOpener::OfferBrowserItem);
    // The segments of a read stream are never offered on their own.
    QObject::connect(&downloads_, &DownloadOpener::streamAddressesRead, &monitor, [&monitor](const QStringList& addresses) {
        for (const QString& address : addresses)
            monitor.rules().Streams().SeenSegment(address.toLatin1().toStdString());
    });
    QObject::connect(&main, &frmMain::conversionDialogWanted, &conversions_,
                     [this](const QString& inputFile) { conversions_.Open(inputFile); });
}

JobDialogs::~JobDialogs()
{
    // Dialogs still open or running a job use what this object holds: they go first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<frmDownload*>(window) || qobject_cast<frmConvertnew*>(window))
            delete window;
    }
}
