#include "download/DownloadOpener.h"

#include "app/JobHost.h"
#include "app/JobScheduler.h"
#include "download/DownloadDialogHost.h"
#include "download/DownloaderIII.h"
#include "download/frmDownload.h"

#include <QPointer>

namespace {

qint64 now()
{
    return qint64(DownloaderIII::TickCount());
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
    }
    m_host.forgetOffer = [this](const QString& key) {
        m_offer.Remove(key);
        dialogClosed(key);
    };
    m_host.jobs.scheduler.setRunnerFactory(QStringLiteral("Download"),
                                           [this](const JobEntry& row) { frmDownload::Restart(m_host, row); });
}

DownloadOpener::~DownloadOpener()
{
    // Dialogs and the scheduler may outlive the opener: they must not call into it.
    m_host.forgetOffer = nullptr;
    m_host.jobs.scheduler.setRunnerFactory(QStringLiteral("Download"), nullptr);
}

void DownloadOpener::PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath)
{
    if (!m_offer.ShouldProbe(strURL) || !m_queue.AddAddress(strURL, RtmpPlayPath, now()))
        return;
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
        DownloaderIII* probe = m_probes.at(size_t(next->index));
        probe->RtmpPlayPath = next->item.playPath;
        probe->GetURLFileSize(next->item.url, next->item.playPath);
        if (!self)
            return;
    }
    m_starting = false;
}

void DownloadOpener::probeProgress(int index)
{
    const OfferQueue::Item* item = m_queue.Probing(index);
    if (!item)
        return;
    const DownloaderIII* probe = m_probes.at(size_t(index));
    const AppSettings settings = m_host.settings();
    SizeFilterOptions options;
    options.AdFilter = settings.AdFilter;
    options.MinSeconds = settings.MinSeconds;
    const std::optional<std::string> caption =
        m_sizeFilter.JudgeFileSize(probe->FileSize().raw, item->url.toLatin1().toStdString(), options);
    if (!caption)
        return;
    m_queue.AddOffer(item->url, item->playPath, QString::fromStdString(*caption), now());
    openWaiting();
}

void DownloadOpener::probeEnded(int index)
{
    m_queue.ProbeEnded(index);
    // The next probe starts from the event loop, once the ended read has unwound.
    QMetaObject::invokeMethod(this, &DownloadOpener::startProbes, Qt::QueuedConnection);
}

void DownloadOpener::openWaiting()
{
    if (m_opening)
        return;
    m_opening = true;
    const QPointer<DownloadOpener> self(this);
    while (const std::optional<OfferQueue::Item> offer = m_queue.OpenNext(now())) {
        auto* dialog = new frmDownload(m_host);
        dialog->Waitting = false;
        dialog->setUrl(offer->url);
        dialog->setFileSizeText(offer->sizeText);
        const QString key = m_offer.Add(offer->url);
        dialog->OfferKey = key;
        dialog->RtmpPlayPath = offer->playPath;
        m_queue.DialogOpened(key);
        // Cancel and Download forget the offer; the close box only closes the window.
        connect(dialog, &QObject::destroyed, this, [this, key] { dialogClosed(key); });
        dialog->show();
        emit dialogOpened(dialog);
        if (!self)
            return;
    }
    m_opening = false;
}

void DownloadOpener::dialogClosed(const QString& key)
{
    m_queue.DialogClosed(key);
    // The next dialog opens from the event loop, not inside the closing one's handlers.
    QMetaObject::invokeMethod(this, &DownloadOpener::openWaiting, Qt::QueuedConnection);
}
