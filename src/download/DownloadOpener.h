#pragma once

#include "download/DownloadOffer.h"
#include "download/OfferQueue.h"
#include "download/frmDownload.h"
#include "monitor/SizeFilter.h"

#include <QObject>
#include <QString>

#include <array>

struct DownloadDialogHost;
class DownloaderIII;

// From a detected address to an open "Creat New Download" dialog: the size probes, the
// size filter and the addresses whose dialog is open, kept bounded by the offer queue
// (probes in flight, dialogs open at once, what waits). The main window's
// PopDownloadWindow forwards here. It also answers the host's forgetOffer and restarts
// the download rows the scheduler hands back.
class DownloadOpener : public QObject {
    Q_OBJECT
public:
    explicit DownloadOpener(DownloadDialogHost& host, QObject* parent = nullptr);
    ~DownloadOpener() override;

    // Probes the address's size, or queues it for the next free probe, unless it is
    // filtered out, its dialog is open or it waits already.
    void PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath);

    const DownloadOffer& offer() const { return m_offer; }
    const OfferQueue& queue() const { return m_queue; }
    DownloaderIII* probe(int index) const { return m_probes.at(static_cast<size_t>(index)); }

signals:
    // A dialog was created and shown for a probed address.
    void dialogOpened(frmDownload* dialog);

private:
    void probeProgress(int index);
    void probeEnded(int index);
    void startProbes();
    void openWaiting();
    void dialogClosed(const QString& key);

    DownloadDialogHost& m_host;
    DownloadOffer m_offer;
    OfferQueue m_queue;
    bool m_starting = false;
    bool m_opening = false;
    SizeFilter m_sizeFilter;
    std::array<DownloaderIII*, OfferQueue::ProbeCount> m_probes{};
};
