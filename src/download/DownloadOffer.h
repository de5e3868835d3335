#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Which detected addresses have an open new-download dialog (PopURLS).
class DownloadOffer {
public:
    // Whether the address should be probed: not a page, script or picture, and no
    // dialog for exactly this address is open.
    bool ShouldProbe(const QString& url) const;
    // Records an open dialog for the address; the key is "Key" followed by a number no
    // other dialog had.
    QString Add(const QString& url);
    void Remove(const QString& key);
    bool IsOffered(const QString& url) const;
    int Count() const { return static_cast<int>(m_popUrls.size()); }

private:
    QList<QPair<QString, QString>> m_popUrls; // key, address
    quint64 m_serial = 0;
};
