#pragma once

#include "support/NginxProcess.h"

#include <QString>
#include <QTemporaryDir>

// nginx serving one folder over HTTPS on 127.0.0.1 and a free port, with a certificate of
// its own: a test authority made for this server signs a certificate for 127.0.0.1 and
// localhost. Clients that are to trust it get caFile() (SSL_CERT_FILE for OpenSSL, an NSS
// database for the browsers); the others see an unknown issuer.
//
//   NginxHttpsServer https;
//   if (!https.start(site, "location /media/ { ... }")) FAIL() << https.problem();
//   https.url("/watch.html")   // https://127.0.0.1:<port>/watch.html
//
// Configuration, certificates and logs live in a temporary folder; the server stops when
// the object goes.
class NginxHttpsServer {
public:
    NginxHttpsServer() = default;
    NginxHttpsServer(const NginxHttpsServer&) = delete;
    NginxHttpsServer& operator=(const NginxHttpsServer&) = delete;

    // `serverBlock` is added inside the server block (locations, headers); "$PORT" in it
    // becomes the port.
    bool start(const QString& siteFolder, const QString& serverBlock = QString());

    quint16 port() const { return m_port; }
    QString url(const QString& path) const;
    QString origin() const;
    // The test authority's certificate (PEM).
    QString caFile() const;
    QString accessLog() const;
    QString problem() const { return m_problem; }

private:
    bool makeCertificates();

    QTemporaryDir m_dir;
    NginxProcess m_nginx;
    quint16 m_port = 0;
    QString m_problem;
};
