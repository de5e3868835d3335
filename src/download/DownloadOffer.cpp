#include "download/DownloadOffer.h"

#include "monitor/DetectionRules.h"

bool DownloadOffer::ShouldProbe(const QString& url) const
{
    return !DetectionRules::Filter(url.toLatin1().toStdString()) && !IsOffered(url);
}

QString DownloadOffer::Add(const QString& url)
{
    const QString key = QStringLiteral("Key") + QString::number(++m_serial);
    m_popUrls.append({key, url});
    return key;
}

void DownloadOffer::Remove(const QString& key)
{
    for (qsizetype i = 0; i < m_popUrls.size(); ++i) {
        if (m_popUrls[i].first == key) {
            m_popUrls.removeAt(i);
            return;
        }
    }
}

bool DownloadOffer::IsOffered(const QString& url) const
{
    for (const auto& entry : m_popUrls) {
        if (entry.second == url)
            return true;
    }
    return false;
}
