#include "update/UpdateTransfer.h"

#include "download/DownloaderIII.h"
#include "download/PartialFile.h"

UpdateTransfer::UpdateTransfer(QObject* parent)
    : QObject(parent)
    , m_downloader(new DownloaderIII(this))
{
    // One try: the wizard tells a failure at once and the user may start again.
    m_downloader->Timing.retryWaitsMs.clear();
    m_downloader->ReplacesTarget = true;
    connect(m_downloader, &DownloaderIII::DownloadProgress, this, [this](ByteCount current) {
        if (const auto percent = Percent(current, m_downloader->FileSize()))
            emit Progress(*percent);
    });
    connect(m_downloader, &DownloaderIII::DownloadComplete, this, [this] {
        m_running = false;
        emit Complete();
    });
    connect(m_downloader, &DownloaderIII::DownloadError, this, [this](const QString& why) {
        m_running = false;
        PartialFile::remove(m_fileName); // an installer is fetched anew, never resumed
        emit Failed(why);
    });
}

void UpdateTransfer::BeginDownload(const QString& url, const QString& fileName)
{
    m_running = true;
    m_fileName = fileName;
    m_downloader->BeginDownload(url, fileName);
}

void UpdateTransfer::Cancel()
{
    if (!m_running)
        return;
    m_running = false;
    m_downloader->CancelAllDownload();
    PartialFile::remove(m_fileName);
}

std::optional<int> UpdateTransfer::Percent(ByteCount current, ByteCount size)
{
    if (size.raw <= 0)
        return std::nullopt;
    return int(current.raw * 100 / size.raw);
}
