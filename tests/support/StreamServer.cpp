/*
 * Runs a Python server script as a child and learns its port from the first line the script
 * prints, "PORT <n>". requests and clearRequests read and empty the log the script writes in this
 * object's temporary folder.
 */
#include "support/StreamServer.h"

#include <QDeadlineTimer>
#include <QFile>

StreamServer::~StreamServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool StreamServer::start(const QString& root, const QStringList& options, const QString& script)
{
    // Only standard output is read here; the script's errors go straight to the test's stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
                    QStringList{QStringLiteral(TW_SOURCE_DIR "tests/support/") + script, QStringLiteral("--root"), root,
                                QStringLiteral("--log"), m_dir.filePath(QStringLiteral("requests.log"))}
                        + options);
    const QDeadlineTimer deadline(10000);
    QByteArray first;
    // Reads until there is a full line, the 10 s deadline passes or the script exits. Any other
    // first line, or a port of 0, counts as a failed start.
    while (!first.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        first += m_process.readAll();
    }
    if (!first.startsWith("PORT ")) {
        m_problem = QStringLiteral("the stream server did not start: ") + QString::fromUtf8(first);
        return false;
    }
    m_port = quint16(first.mid(5).trimmed().toUInt());
    return m_port != 0;
}

QUrl StreamServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QStringList StreamServer::requests() const
{
    QFile log(m_dir.filePath(QStringLiteral("requests.log")));
    // No log yet means no requests.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void StreamServer::clearRequests()
{
    QFile log(m_dir.filePath(QStringLiteral("requests.log")));
    // The server appends to its open file: emptied, it goes on from the start.
    (void)log.open(QIODevice::WriteOnly | QIODevice::Truncate);
}
