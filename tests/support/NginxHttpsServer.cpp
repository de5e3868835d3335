/*
 * Starts an nginx HTTPS server with a certificate chain made for it. makeCertificates runs openssl
 * three times in the temporary folder to make a test authority and a leaf certificate it signs.
 * start then builds a whole nginx configuration around the caller's server block and hands it to
 * NginxProcess. Both steps write into the folder that caFile and accessLog point into, so those
 * paths name files only after start has run. m_problem keeps the text of the last failure.
 */
#include "support/NginxHttpsServer.h"

#include <QFile>
#include <QTcpServer>

namespace {

// Runs one command and waits up to 30 s; it counts as success only with a normal exit and code 0.
// Output and errors are merged, so on failure `problem` gets the command line, QProcess's error
// text and everything the command printed.
bool run(const QString& program, const QStringList& arguments, QString* problem)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *problem = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + p.errorString() + u' '
        + QString::fromLocal8Bit(p.readAll());
    return false;
}

// Gets a free loopback port by listening on port 0. The probe closes when it leaves scope, so the
// port is free again but not reserved.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

QString NginxHttpsServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QString NginxHttpsServer::url(const QString& path) const
{
    return origin() + path;
}

QString NginxHttpsServer::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString NginxHttpsServer::accessLog() const
{
    return m_dir.filePath(QStringLiteral("access.log"));
}

bool NginxHttpsServer::makeCertificates()
{
    const QString d = m_dir.path() + u'/';
    const QString ext = d + QStringLiteral("leaf.ext");
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly)
        || extFile.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "basicConstraints=critical,CA:FALSE\n"
                         "keyUsage=critical,digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n")
            < 0) {
        m_problem = QStringLiteral("cannot write ") + ext;
        return false;
    }
    extFile.close();
    const QString openssl = QStringLiteral("openssl");
    return run(openssl,
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tidewatch test authority",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                "-keyout", d + "ca.key", "-out", d + "ca.pem"},
               &m_problem)
        && run(openssl,
               {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", d + "server.key", "-out",
                d + "server.csr"},
               &m_problem)
        && run(openssl,
               {"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", ext, "-out", d + "server.pem"},
               &m_problem);
}

bool NginxHttpsServer::start(const QString& siteFolder, const QString& serverBlock)
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    if (!makeCertificates())
        return false;
    const QString root = m_dir.path();
    const QString errorLog = root + QStringLiteral("/error.log");
    // Another program may take the port between the probe and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        // Each attempt substitutes into a fresh copy, so "$PORT" is still there for the next port.
        QString block = serverBlock;
        block.replace(QStringLiteral("$PORT"), QString::number(m_port));
        const QString conf = QStringLiteral(
                                 "daemon off;\n"
                                 "master_process off;\n"
                                 "pid %1/nginx.pid;\n"
                                 "error_log %2 info;\n"
                                 "events { worker_connections 64; }\n"
                                 "http {\n"
                                 "  access_log %1/access.log;\n"
                                 "  client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                                 "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                                 "  types { text/html html; video/mp4 mp4; video/webm webm; audio/mpeg mp3; }\n"
                                 "  default_type application/octet-stream;\n"
                                 "  server {\n"
                                 "    listen 127.0.0.1:%3 ssl;\n"
                                 "    ssl_certificate %1/server.pem;\n"
                                 "    ssl_certificate_key %1/server.key;\n"
                                 "    root %4;\n"
                                 "%5\n"
                                 "  }\n"
                                 "}\n")
                                 .arg(root, errorLog, QString::number(m_port), siteFolder, block);
        // Certificates are made once, before the loop; only the port and the configuration change
        // between attempts. After five failures, m_problem holds the last attempt's reason.
        if (m_nginx.start(root, conf, m_port))
            return true;
        m_problem = m_nginx.problem();
    }
    return false;
}
