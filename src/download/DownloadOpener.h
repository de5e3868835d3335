#pragma once

#include "download/DownloadOffer.h"
#include "download/OfferQueue.h"
#include "download/StreamOfferGate.h"
#include "download/frmDownload.h"
#include "download/stream/StreamInfo.h"
#include "monitor/SizeFilter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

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
//
// One offer per stream (StreamOfferGate): the playlists a read master names are its parts
// and are withdrawn wherever they are (waiting, read, held or shown in a dialog, which then
// closes without a job); a media playlist read on its own is held back briefly for a master
// that may name it. A stream whose dialog, offer or job exists is not offered again. What
// the user asked for is never taken for a part.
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
    // Media playlists held back for a master that may name them.
    qsizetype heldStreams() const { return m_held.size(); }
    DownloaderIII* probe(int index) const { return m_probes.at(static_cast<size_t>(index)); }

signals:
    // A dialog was created and shown for a probed address.
    void dialogOpened(frmDownload* dialog);
    // Addresses a read playlist named (variant, rendition and I-frame playlists, segments): their
    // folders hold segments that are never to be offered on their own.
    void streamAddressesRead(const QStringList& addresses);

private:
    // An address the program itself asked for a moment ago: its own request, seen by the capture.
    bool ownRequest(const QString& url) const;
    void offerItem(OfferQueue::Item item);
    // Queues an item that passed the offer rules: for a dialog when its size is known, else for a probe.
    void queueItem(OfferQueue::Item item);
    void probeProgress(int index);
    void probeEnded(int index);
    void startProbes();
    void readStream(int index, const OfferQueue::Item& item);
    void streamRead(int index, const StreamInfo& info);
    void openWaiting();
    void dialogClosed(const QString& key);
    SizeFilterOptions filterOptions() const;
    // Milliseconds of the opener's steady clock, for the stream gate.
    qint64 clock() const { return m_clock.elapsed(); }
    bool isPart(const QString& url, bool user) const;
    // Whether the stream is waiting, read, held, shown in a dialog or has a job.
    bool streamExists(const QString& url) const;
    // Whether playlists from the page (or from pages unknown) wait for or are in a read.
    bool readsPending(const QString& page) const;
    void withdrawParts();
    void releaseHeld();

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
    StreamOfferGate m_gate;
    QElapsedTimer m_clock;
    QTimer m_holdTimer;
    // Media playlists held back by the gate, with their reading, and files held while
    // their page's playlists are read.
    struct HeldStream {
        OfferQueue::Item item;
        StreamInfo info;
    };
    QHash<QString, HeldStream> m_held;
    // The dialogs shown, by offer key.
    struct Shown {
        QPointer<frmDownload> dialog;
        QString url;
        bool user = false;
    };
    QHash<QString, Shown> m_shown;
};
