/*
 * Runs nginx as a child QProcess and decides when it is ready by polling. start writes the
 * configuration and launches nginx, then checks every 50 ms for up to 5 s whether the port answers
 * while the error log shows no failed bind. stop, also called from the destructor, asks nginx to
 * end and kills it if it does not.
 */
#include "support/NginxProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

namespace {

// The last 2000 bytes of a log, or an empty text when the log cannot be opened, such as before
// nginx has made it.
QString tail(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(log.readAll().right(2000));
}

// nginx logs this when another program holds the port; it keeps retrying for a while.
bool bindFailed(const QString& errorLog)
{
    return tail(errorLog).contains(QStringLiteral("bind() to"));
}

} // namespace

NginxProcess::~NginxProcess()
{
    stop();
}

void NginxProcess::stop()
{
    if (m_nginx.state() == QProcess::NotRunning)
        return;
    m_nginx.terminate();
    if (!m_nginx.waitForFinished(3000)) {
        m_nginx.kill();
        m_nginx.waitForFinished(3000);
    }
}

bool NginxProcess::answers(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(200);
}

bool NginxProcess::start(const QString& folder, const QString& configuration, quint16 port)
{
    const QString errorLog = folder + QStringLiteral("/error.log");
    QFile file(folder + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configuration.toUtf8()) < 0) {
        m_problem = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
    file.close();
    // Without this, a bind error left by an earlier attempt in the same folder would end this
    // attempt at once.
    QFile::remove(errorLog);
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    m_nginx.start(QStringLiteral("nginx"), {QStringLiteral("-e"), errorLog, QStringLiteral("-p"), folder,
                                           QStringLiteral("-c"), file.fileName()});
    if (!m_nginx.waitForStarted(5000)) {
        m_problem = QStringLiteral("nginx does not start: ") + m_nginx.errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && m_nginx.state() == QProcess::Running) {
        if (bindFailed(errorLog))
            break;
        // The port may answer for another program that holds it: only nginx's own bind counts.
        if (answers(port) && !bindFailed(errorLog) && m_nginx.state() == QProcess::Running)
            return true;
        QThread::msleep(50);
    }
    // On failure, the problem gets both nginx's own output and the end of the log. The process is
    // stopped so that a later attempt can start it again.
    m_problem = QStringLiteral("nginx does not listen on 127.0.0.1:%1: %2 %3")
                    .arg(QString::number(port), QString::fromLocal8Bit(m_nginx.readAll()), tail(errorLog));
    stop();
    return false;
}
