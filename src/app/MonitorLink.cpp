#include "app/MonitorLink.h"

#include "app/frmMain.h"
#include "monitor/BrowserRecordReader.h"
#include "monitor/StreamAddress.h"
#include "monitor/frmMessage.h"
#include "settings/frmOptions.h"

#include <QCoreApplication>

#include <string_view>

namespace {

// Packet texts are bytes, one byte one character.
QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

MonitorLink::MonitorLink(frmMain& main, QObject* parent)
    : QObject(parent)
    , main_(main)
{
    rules_.SetHandOff([this](const std::string& url, const std::string& playPath) {
        main_.PopDownloadWindow(latin1(url), latin1(playPath));
    });
    rules_.SetStreamHandOff([this](const std::string& url) { emit streamFound(latin1(url)); });
    recordRules_.SetHandOff([this](const BrowserOffer& offer) { emit browserItemFound(offer); });
    rules_.SetYield([] { QCoreApplication::processEvents(); });
    rules_.SetEnableVideoMonitor(main_.bEnableVideoMonitor);
    applySites();

    connect(&sniffer_, &SnifferVC::OnPacket, this, &MonitorLink::Sniffer1_OnPacket);
    connect(&sniffer_, &SnifferVC::ContentTypeNote, this, &MonitorLink::txtContentTypeReceiver_Change);
    connect(&sniffer_, &SnifferVC::BrowserRecord, this, &MonitorLink::BrowserRecord_Received);
    connect(&main_, &frmMain::videoMonitorSwitched, this,
            [this](bool on) { rules_.SetEnableVideoMonitor(on); });

    connect(&main_, &frmMain::captureSwitched, this, [this](bool on) { sniffer_.SetSniffing(on); });
    // Without its message window nothing detected reaches the program: the user is told at
    // start rather than finding out from an empty job list.
    if (const QString problem = sniffer_.mfrmMessage()->problem(); !problem.isEmpty())
        main_.showMessage(frmMain::caption(), problem);
    connect(&main_, &frmMain::fileTypesChanged, this, [this](const QString& monitorFileTypes) {
        applySites();
        rules_.SetFileTypes(monitorFileTypes.toLatin1().toStdString());
    });
}

MonitorLink::~MonitorLink() = default;

void MonitorLink::applySites()
{
    const QString sites = main_.options().Sites();
    if (sites.isEmpty())
        rules_.SetSites();
    else
        rules_.SetSites(sites.toLatin1().toStdString());
}

void MonitorLink::Sniffer1_OnPacket(const QByteArray& cPacket)
{
    rules_.OnPacket(std::string_view(cPacket.constData(), static_cast<std::size_t>(cPacket.size())));
}

void MonitorLink::txtContentTypeReceiver_Change(const QByteArray& note)
{
    rules_.OnContentTypeNote(std::string_view(note.constData(), static_cast<std::size_t>(note.size())));
}

void MonitorLink::BrowserRecord_Received(const QByteArray& json)
{
    const BrowserRecordReader::Result read = BrowserRecordReader::Read(json);
    if (!read.record)
        return;
    const AppSettings settings = main_.options().settings();
    SizeFilterOptions options;
    options.AdFilter = settings.AdFilter;
    options.MinSeconds = settings.MinSeconds;
    recordRules_.OnRecord(*read.record, options);
}

void MonitorLink::OfferNamedItem(const BrowserRecord& record)
{
    const bool stream = StreamAddress::IsStream(record.url);
    // Its segments, once read, are never offered on their own.
    if (stream)
        rules_.Streams().Seen(record.url);
    emit browserItemFound(BrowserOffer{record, std::nullopt, stream});
}
