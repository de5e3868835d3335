#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Which detected addresses have an open new-download dialog (PopURLS), and which of the
// size probes takes the next address.
class DownloadOffer {
public:
    static constexpr int ProbeCount = 5;

    // Whether the address should be probed: not a page, script or picture, and no
    // dialog for exactly this address is open.
    bool ShouldProbe(const QString& url) const;
    // The probe for the next address; the probes take turns, a sixth address reusing
    // the first even while its earlier probe runs.
    int NextProbe();

    // Records an open dialog for the address; the key is "Key" followed by a number no
    // other dialog had.
    QString Add(const QString& url);
    void Remove(const QString& key);
    bool IsOffered(const QString& url) const;
    int Count() const { return static_cast<int>(m_popUrls.size()); }

private:
    QList<QPair<QString, QString>> m_popUrls; // key, address
    int m_probe = 0;
    quint64 m_serial = 0;
};
