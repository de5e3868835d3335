#pragma once

#include "download/DownloadOffer.h"
#include "download/OfferQueue.h"
#include "download/frmDownload.h"
#include "download/stream/StreamInfo.h"
#include "monitor/SizeFilter.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

struct BrowserOffer;
struct DownloadDialogHost;
class DownloaderIII;
class StreamReader;

// From a detected address to an open "Creat New Download" dialog: the size probes, the
// size filter and the addresses whose dialog is open, kept bounded by the offer queue
// (probes in flight, dialogs open at once, what waits). The main window's
// PopDownloadWindow forwards here, and so do the items of browser records and the
// playlists found. A playlist takes a probe's place while it is read for its offer. It
// also answers the host's forgetOffer.
class DownloadOpener : public QObject {
    Q_OBJECT
public:
    explicit DownloadOpener(DownloadDialogHost& host, QObject* parent = nullptr);
    ~DownloadOpener() override;

    // Probes the address's size, or queues it for the next free probe, unless it is
    // filtered out, its dialog is open or it waits already. A playlist address is read.
    void PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath);
    // A playlist or manifest: read for its duration and qualities, then offered.
    void PopStreamWindow(const QString& url);
    // An item of a browser record that passed the rules: with a known size it waits for
    // a dialog at once, otherwise it is probed (or read) with the record's headers. The
    // user's item opens a dialog whatever its size.
    void OfferBrowserItem(const BrowserOffer& offer);

    const DownloadOffer& offer() const { return m_offer; }
    const OfferQueue& queue() const { return m_queue; }
    DownloaderIII* probe(int index) const { return m_probes.at(static_cast<size_t>(index)); }

signals:
    // A dialog was created and shown for a probed address.
    void dialogOpened(frmDownload* dialog);
    // Addresses a read playlist named (variant and audio playlists, segments): their
    // folders hold segments that are never to be offered on their own.
    void streamAddressesRead(const QStringList& addresses);

private:
    // An address the program itself asked for a moment ago: its own request, seen by the capture.
    bool ownRequest(const QString& url) const;
    void offerItem(OfferQueue::Item item);
    void probeProgress(int index);
    void probeEnded(int index);
    void startProbes();
    void readStream(int index, const OfferQueue::Item& item);
    void streamRead(int index, const StreamInfo& info);
    void openWaiting();
    void dialogClosed(const QString& key);
    SizeFilterOptions filterOptions() const;

    DownloadDialogHost& m_host;
    DownloadOffer m_offer;
    OfferQueue m_queue;
    bool m_starting = false;
    bool m_opening = false;
    SizeFilter m_sizeFilter;
    std::array<DownloaderIII*, OfferQueue::ProbeCount> m_probes{};
    std::array<StreamReader*, OfferQueue::ProbeCount> m_readers{};
    // Whether the probe's item was offered already (a probe may report more than once).
    std::array<bool, OfferQueue::ProbeCount> m_offered{};
    // What the read streams showed, by address, until their dialog opens.
    QHash<QString, StreamInfo> m_streams;
};
