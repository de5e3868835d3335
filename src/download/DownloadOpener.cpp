#include "download/DownloadOpener.h"

#include "download/DownloadDialogHost.h"
#include "download/DownloaderIII.h"
#include "download/NetworkRequests.h"
#include "download/OfferedName.h"
#include "download/OwnNetworkAccess.h"
#include "download/frmDownload.h"
#include "download/stream/StreamOffer.h"
#include "download/stream/StreamReader.h"
#include "jobs/JobColumn.h"
#include "jobs/JobQueue.h"
#include "monitor/BrowserRecordRules.h"
#include "monitor/StreamAddress.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>

namespace {

// Off unless QT_LOGGING_RULES turns it on: one line per opened dialog, for checks from outside.
Q_LOGGING_CATEGORY(lcOffer, "tidewatch.offer", QtWarningMsg)

qint64 now()
{
    return qint64(DownloaderIII::TickCount());
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// A media playlist read on its own: a master may name it yet.
bool standsAlone(const StreamInfo& info)
{
    return info.kind == StreamInfo::Hls && info.qualities.size() == 1 && info.qualities.first().playlist == info.address;
}

JobHeaders headersOf(const BrowserRecord::RequestHeaders& request)
{
    JobHeaders headers;
    const std::pair<const char*, const std::string&> pairs[] = {
        {"Cookie", request.cookie}, {"Referer", request.referer}, {"User-Agent", request.userAgent}, {"Origin", request.origin}};
    for (const auto& [name, value] : pairs) {
        if (!value.empty())
            headers.insert(name, QByteArray::fromStdString(value));
    }
    return headers;
}

} // namespace

DownloadOpener::DownloadOpener(DownloadDialogHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    for (size_t i = 0; i < m_probes.size(); ++i) {
        DownloaderIII* probe = new DownloaderIII(this);
        m_probes[i] = probe;
        const int index = int(i);
        // The report's own argument is not used: the size comes from the probe.
        connect(probe, &DownloaderIII::DownloadProgress, this, [this, index] { probeProgress(index); });
        connect(probe, &DownloaderIII::ProbeEnded, this, [this, index] { probeEnded(index); });

        auto* reader = new StreamReader(this);
        m_readers[i] = reader;
        connect(reader, &StreamReader::ready, this, [this, index](const StreamInfo& info) { streamRead(index, info); });
        // A stream that cannot be read offers nothing, as a probe that finds no size.
        connect(reader, &StreamReader::failed, this, [this, index] { probeEnded(index); });
    }
    m_clock.start();
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &DownloadOpener::releaseHeld);
    m_host.forgetOffer = [this](const QString& key) {
        m_offer.Remove(key);
        dialogClosed(key);
    };
}

DownloadOpener::~DownloadOpener()
{
    // Dialogs may outlive the opener: they must not call into it.
    m_host.forgetOffer = nullptr;
}

void DownloadOpener::PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath)
{
    if (ownRequest(strURL))
        return;
    OfferQueue::Item item;
    item.url = strURL;
    item.playPath = RtmpPlayPath;
    item.stream = RtmpPlayPath.isEmpty() && StreamAddress::IsStream(strURL.toLatin1().toStdString());
    offerItem(std::move(item));
}

void DownloadOpener::PopStreamWindow(const QString& url)
{
    if (ownRequest(url))
        return;
    OfferQueue::Item item;
    item.url = url;
    item.stream = true;
    offerItem(std::move(item));
}

bool DownloadOpener::ownRequest(const QString& url) const
{
    if (!OwnNetworkAccess::AskedLately(QUrl(url)))
        return false;
    qCInfo(lcOffer) << "own request, not offered";
    return true;
}

void DownloadOpener::OfferBrowserItem(const BrowserOffer& offer)
{
    const BrowserRecord& record = offer.record;
    OfferQueue::Item item;
    item.url = fromStd(record.url);
    item.headers = headersOf(record.request);
    item.pageTitle = fromStd(record.pageTitle);
    item.contentDisposition = fromStd(record.response.contentDisposition);
    item.contentType = fromStd(record.response.contentType);
    item.user = record.user;
    item.stream = offer.stream;
    item.page = fromStd(record.pageUrl);
    if (offer.sizeCaption && !offer.stream)
        item.sizeText = fromStd(*offer.sizeCaption);
    offerItem(std::move(item));
}

void DownloadOpener::offerItem(OfferQueue::Item item)
{
    // A packet text or a record may name a local file or inline data: never read, never
    // offered. An RTMP item goes to its own tool.
    if (item.playPath.isEmpty() && !NetworkRequests::refusal(QUrl(item.url)).isEmpty())
        return;
    item.arrived = clock();
    m_gate.Seen(item.url, item.arrived);
    if (isPart(item.url, item.user)) {
        qCInfo(lcOffer).noquote() << "part of a stream, not offered:" << item.url;
        return;
    }
    if (item.stream && streamExists(item.url)) {
        qCInfo(lcOffer).noquote() << "stream offered already:" << item.url;
        return;
    }
    if (!m_offer.ShouldProbe(item.url) || m_queue.Knows(item.url) || m_held.contains(item.url))
        return;
    // A file the page asks for while its playlists are read may be named by them (a DASH
    // representation kept in one file): it waits for those reads. Packet texts name no page.
    if (!item.stream && !item.user && !item.page.isEmpty() && readsPending(item.page)) {
        m_gate.Hold(item.url, item.page, item.arrived, 0);
        m_held.insert(item.url, {item, StreamInfo()});
        releaseHeld();
        return;
    }
    queueItem(std::move(item));
}

void DownloadOpener::queueItem(OfferQueue::Item item)
{
    if (!item.sizeText.isEmpty()) {
        // The size is known: no probe.
        if (m_queue.AddOffer(std::move(item), now()))
            openWaiting();
        return;
    }
    if (m_queue.AddAddress(std::move(item), now()))
        startProbes();
}

void DownloadOpener::startProbes()
{
    // A probe that ends inside GetURLFileSize (a stream) comes back here: the running loop
    // takes the freed probe.
    if (m_starting)
        return;
    m_starting = true;
    const QPointer<DownloadOpener> self(this);
    while (const std::optional<OfferQueue::Probe> next = m_queue.StartProbe(now())) {
        m_offered.at(size_t(next->index)) = false;
        if (next->item.stream) {
            readStream(next->index, next->item);
            continue;
        }
        DownloaderIII* probe = m_probes.at(size_t(next->index));
        probe->RtmpPlayPath = next->item.playPath;
        probe->RequestHeaders = next->item.headers;
        probe->GetURLFileSize(next->item.url, next->item.playPath);
        if (!self)
            return;
    }
    m_starting = false;
}

SizeFilterOptions DownloadOpener::filterOptions() const
{
    const AppSettings settings = m_host.settings();
    SizeFilterOptions options;
    options.AdFilter = settings.AdFilter;
    options.MinSeconds = settings.MinSeconds;
    return options;
}

void DownloadOpener::probeProgress(int index)
{
    const OfferQueue::Item* item = m_queue.Probing(index);
    if (!item || m_offered.at(size_t(index)) || isPart(item->url, item->user))
        return;
    const std::int64_t size = m_probes.at(size_t(index))->FileSize().raw;
    // The user's item opens whatever its size.
    const std::optional<std::string> caption =
        item->user ? SizeFilter::FileSizeText(size)
                   : m_sizeFilter.JudgeFileSize(size, item->url.toLatin1().toStdString(), filterOptions());
    if (!caption)
        return;
    OfferQueue::Item offer = *item;
    offer.sizeText = QString::fromStdString(*caption);
    m_offered.at(size_t(index)) = true;
    m_queue.AddOffer(std::move(offer), now());
    openWaiting();
}

void DownloadOpener::probeEnded(int index)
{
    // The user asked for the item: it is offered even when the size stayed unknown.
    const OfferQueue::Item* item = m_queue.Probing(index);
    if (item && item->user && !item->stream && !m_offered.at(size_t(index))) {
        OfferQueue::Item offer = *item;
        offer.sizeText = QString::fromStdString(SizeFilter::FileSizeText(SizeFilter::UnknownSize));
        m_offered.at(size_t(index)) = true;
        m_queue.AddOffer(std::move(offer), now());
        openWaiting();
    }
    m_queue.ProbeEnded(index);
    // A read over, read or failed, may end a hold.
    releaseHeld();
    // The next probe starts from the event loop, once the ended read has unwound.
    QMetaObject::invokeMethod(this, &DownloadOpener::startProbes, Qt::QueuedConnection);
}

void DownloadOpener::readStream(int index, const OfferQueue::Item& item)
{
    m_readers.at(size_t(index))->read(QUrl(item.url), item.headers);
}

void DownloadOpener::streamRead(int index, const StreamInfo& info)
{
    const OfferQueue::Item* item = m_queue.Probing(index);
    if (item) {
        if (!info.parts.isEmpty())
            m_gate.PartsNamed(item->url, info.parts, clock());
        // The folders of a master's playlists hold its segments. A DASH representation's file
        // may share its folder with other videos: its folder says nothing.
        QStringList read;
        if (info.kind == StreamInfo::Hls) {
            for (const QUrl& part : info.parts)
                read << part.toString();
        }
        for (const QUrl& segment : info.segmentSamples)
            read << segment.toString();
        if (!read.isEmpty())
            emit streamAddressesRead(read);

        const SizeFilterOptions options = filterOptions();
        if (isPart(item->url, item->user)) {
            qCInfo(lcOffer).noquote() << "part of a stream, not offered:" << item->url;
        } else if (item->user || info.passesAdFilter(options.AdFilter, options.MinSeconds)) {
            OfferQueue::Item offer = *item;
            offer.sizeText = StreamOffer::fileSizeText(info, 0);
            if (!offer.user && standsAlone(info)) {
                m_gate.Hold(offer.url, offer.page, offer.arrived);
                m_held.insert(offer.url, {offer, info});
            } else {
                // Only streams the queue still knows keep their reading.
                for (auto it = m_streams.begin(); it != m_streams.end();)
                    it = m_queue.Knows(it.key()) ? std::next(it) : m_streams.erase(it);
                if (m_queue.AddOffer(offer, now()))
                    m_streams.insert(offer.url, info);
            }
        }
    }
    probeEnded(index);
    if (!info.parts.isEmpty())
        withdrawParts();
    openWaiting();
}

bool DownloadOpener::isPart(const QString& url, bool user) const
{
    return !user && !m_gate.OwnerOf(url, clock()).isEmpty();
}

bool DownloadOpener::streamExists(const QString& url) const
{
    const QString key = StreamOfferGate::StreamKey(url);
    const auto same = [&key](const QString& other) { return StreamOfferGate::StreamKey(other) == key; };
    if (m_queue.KnowsAny([&same](const OfferQueue::Item& i) { return same(i.url); }))
        return true;
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (same(it.key()))
            return true;
    }
    for (const Shown& shown : m_shown) {
        if (same(shown.url))
            return true;
    }
    const JobListModel& jobs = m_host.queue.jobs();
    for (int row = 0; row < jobs.count(); ++row) {
        if (same(jobs.cell(jobs.keyAt(row), JobColumn::URL)))
            return true;
    }
    return false;
}

bool DownloadOpener::readsPending(const QString& page) const
{
    return m_queue.ProbesAny([&page](const OfferQueue::Item& i) {
        return i.stream && (page.isEmpty() || i.page.isEmpty() || i.page == page);
    });
}

void DownloadOpener::withdrawParts()
{
    const auto part = [this](const QString& url, bool user) { return isPart(url, user); };
    const QStringList taken = m_queue.Withdraw([&part](const OfferQueue::Item& i) { return part(i.url, i.user); });
    for (const QString& url : taken) {
        m_streams.remove(url);
        qCInfo(lcOffer).noquote() << "part of a stream, withdrawn:" << url;
    }
    // Closing a dialog changes what is shown: the shown ones are taken first.
    const QList<Shown> shown = m_shown.values();
    for (const Shown& s : shown) {
        if (s.dialog && s.dialog->FileKey.isEmpty() && part(s.url, s.user)) {
            qCInfo(lcOffer).noquote() << "part of a stream, dialog closed:" << s.url;
            s.dialog->CmdCancelDownload_Click();
        }
    }
}

void DownloadOpener::releaseHeld()
{
    const StreamOfferGate::Due due = m_gate.TakeDue(clock(), [this](const QString& page) { return readsPending(page); });
    for (const QString& url : due.dropped) {
        m_held.remove(url);
        qCInfo(lcOffer).noquote() << "part of a stream, withdrawn:" << url;
    }
    for (const QString& url : due.offer) {
        HeldStream held = m_held.take(url);
        if (!held.item.stream)
            queueItem(std::move(held.item));
        else if (m_queue.AddOffer(held.item, now()))
            m_streams.insert(url, held.info);
    }
    const qint64 next = m_gate.NextDueIn(clock());
    if (next >= 0)
        m_holdTimer.start(int(next));
    else
        m_holdTimer.stop();
    if (!due.offer.isEmpty())
        openWaiting();
}

void DownloadOpener::openWaiting()
{
    if (m_opening)
        return;
    m_opening = true;
    const QPointer<DownloadOpener> self(this);
    while (const std::optional<OfferQueue::Item> offer = m_queue.OpenNext(now())) {
        // Off the queue, the reading belongs to this offer: a clean-up of other readings
        // never reaches it before the dialog has it.
        std::optional<StreamInfo> stream;
        if (offer->stream && m_streams.contains(offer->url))
            stream = m_streams.take(offer->url);
        auto* dialog = new frmDownload(m_host);
        dialog->RequestHeaders = offer->headers;
        if (stream) {
            dialog->setStream(*stream, offer->pageTitle);
        } else {
            dialog->setUrl(offer->url);
            dialog->setFileSizeText(offer->sizeText);
            dialog->proposeName(OfferedName::From(offer->contentDisposition, offer->pageTitle, offer->contentType));
        }
        const QString key = m_offer.Add(offer->url);
        dialog->OfferKey = key;
        dialog->RtmpPlayPath = offer->playPath;
        m_queue.DialogOpened(key);
        m_shown.insert(key, {dialog, offer->url, offer->user});
        // Cancel and Download forget the offer; the close box only closes the window.
        connect(dialog, &QObject::destroyed, this, [this, key] { dialogClosed(key); });
        dialog->show();
        qCInfo(lcOffer).noquote() << "offer dialog:" << dialog->lblFileSize->text() << "name" << dialog->proposedFileName();
        emit dialogOpened(dialog);
        if (!self)
            return;
    }
    m_opening = false;
}

void DownloadOpener::dialogClosed(const QString& key)
{
    m_queue.DialogClosed(key);
    m_shown.remove(key);
    // The next dialog opens from the event loop, not inside the closing one's handlers.
    QMetaObject::invokeMethod(this, &DownloadOpener::openWaiting, Qt::QueuedConnection);
}
