#pragma once

#include "download/DownloadOffer.h"
#include "download/frmDownload.h"
#include "monitor/SizeFilter.h"

#include <QObject>
#include <QString>

#include <array>

struct DownloadDialogHost;
class DownloaderIII;

// From a detected address to an open "Creat New Download" dialog: the size probes, the
// size filter and the addresses whose dialog is open. The main window's
// PopDownloadWindow forwards here. It also answers the host's forgetOffer.
class DownloadOpener : public QObject {
    Q_OBJECT
public:
    explicit DownloadOpener(DownloadDialogHost& host, QObject* parent = nullptr);
    ~DownloadOpener() override;

    // Probes the address's size unless it is filtered out or its dialog is open.
    void PopDownloadWindow(const QString& strURL, const QString& RtmpPlayPath);

    const DownloadOffer& offer() const { return m_offer; }
    DownloaderIII* probe(int index) const { return m_probes.at(static_cast<size_t>(index)); }

signals:
    // A dialog was created and shown for a probed address.
    void dialogOpened(frmDownload* dialog);

private:
    void probeProgress(DownloaderIII* probe);
    void openDialog(const QString& url, const QString& sizeText, const QString& playPath);

    DownloadDialogHost& m_host;
    DownloadOffer m_offer;
    SizeFilter m_sizeFilter;
    std::array<DownloaderIII*, DownloadOffer::ProbeCount> m_probes{};
};
