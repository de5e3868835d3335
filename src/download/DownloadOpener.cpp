#include "download/DownloadOpener.h"

#include "download/DownloadDialogHost.h"
#include "download/DownloaderIII.h"
#include "download/frmDownload.h"

DownloadOpener::DownloadOpener(DownloadDialogHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    for (DownloaderIII*& probe : m_probes) {
        probe = new DownloaderIII(this);
        // The report's own argument is not used: the size comes from the probe.
        connect(probe, &DownloaderIII::DownloadProgress, this, [this, probe] { probeProgress(probe); });
    }
    m_host.forgetOffer = [this](const QString& key) { m_offer.Remove(key); };
}

DownloadOpener::~DownloadOpener()
{
    // Dialogs may outlive the opener: they must not call into it.
    m_host.forgetOffer = nullptr;
}

void DownloadOpener::PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath)
{
    if (!m_offer.ShouldProbe(strURL))
        return;
    DownloaderIII* probe = m_probes.at(static_cast<size_t>(m_offer.NextProbe()));
    probe->RtmpPlayPath = RtmpPlayPath;
    probe->GetURLFileSize(strURL, RtmpPlayPath);
}

void DownloadOpener::probeProgress(DownloaderIII* probe)
{
    const AppSettings settings = m_host.settings();
    SizeFilterOptions options;
    options.AdFilter = settings.AdFilter;
    options.MinSeconds = settings.MinSeconds;
    const QString url = probe->Url();
    const std::optional<std::string> caption =
        m_sizeFilter.JudgeFileSize(probe->FileSize().raw, url.toLatin1().toStdString(), options);
    if (caption)
        openDialog(url, QString::fromStdString(*caption), probe->RtmpPlayPath);
}

void DownloadOpener::openDialog(const QString& url, const QString& sizeText, const QString& playPath)
{
    auto* dialog = new frmDownload(m_host);
    dialog->setUrl(url);
    dialog->setFileSizeText(sizeText);
    dialog->OfferKey = m_offer.Add(url);
    dialog->RtmpPlayPath = playPath;
    dialog->show();
    emit dialogOpened(dialog);
}
