#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// The program in the test trusts the local site's own authority, as a system store would,
// for as long as the object lives.
class SiteTrust {
public:
    explicit SiteTrust(const QString& caFile)
    {
        QSslConfiguration trusting = m_before;
        trusting.addCaCertificates(QSslCertificate::fromPath(caFile));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~SiteTrust() { QSslConfiguration::setDefaultConfiguration(m_before); }
    SiteTrust(const SiteTrust&) = delete;
    SiteTrust& operator=(const SiteTrust&) = delete;

private:
    QSslConfiguration m_before = QSslConfiguration::defaultConfiguration();
};
