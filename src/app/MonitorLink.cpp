#include "app/MonitorLink.h"

#include "app/frmMain.h"

#include <QCoreApplication>

#include <string_view>

MonitorLink::MonitorLink(frmMain& main, QObject* parent)
    : QObject(parent)
    , main_(main)
{
    rules_.SetHandOff([this](const std::string& url, const std::string& playPath) {
        // Packet texts are bytes, one character each.
        main_.PopDownloadWindow(QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size())),
                                QString::fromLatin1(playPath.data(), static_cast<qsizetype>(playPath.size())));
    });
    rules_.SetYield([] { QCoreApplication::processEvents(); });
    rules_.SetEnableVideoMonitor(main_.bEnableVideoMonitor);

    connect(&sniffer_, &SnifferVC::OnPacket, this, &MonitorLink::Sniffer1_OnPacket);
    connect(&sniffer_, &SnifferVC::ContentTypeNote, this, &MonitorLink::txtContentTypeReceiver_Change);
    connect(&main_, &frmMain::videoMonitorSwitched, this,
            [this](bool on) { rules_.SetEnableVideoMonitor(on); });

    connect(&main_, &frmMain::captureSwitched, this, [this](bool on) { sniffer_.SetSniffing(on); });
    connect(&main_, &frmMain::fileTypesChanged, this, [this](const QString& monitorFileTypes) {
        rules_.SetSites();
        rules_.SetFileTypes(monitorFileTypes.toLatin1().toStdString());
    });
}

MonitorLink::~MonitorLink() = default;

void MonitorLink::Sniffer1_OnPacket(const QByteArray& cPacket)
{
    rules_.OnPacket(std::string_view(cPacket.constData(), static_cast<std::size_t>(cPacket.size())));
}

void MonitorLink::txtContentTypeReceiver_Change(const QByteArray& note)
{
    rules_.OnContentTypeNote(std::string_view(note.constData(), static_cast<std::size_t>(note.size())));
}
