/*
 * Runs nginx with its RTMP module on the fixed port 1935, guarded against other test runs. start
 * checks the folder and the module, builds the configuration, takes the machine-wide lock through
 * takePort, and only then starts nginx through NginxProcess. The lock's descriptor stays open in
 * m_lockFd for the object's life, and closing it in the destructor releases the lock. makeTestFlv
 * makes media files for it with ffmpeg.
 */
#include "support/NginxRtmpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString ModulePath = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");

} // namespace

NginxRtmpServer::~NginxRtmpServer()
{
    m_nginx.stop(); // before the port's lock goes
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

bool NginxRtmpServer::takePort()
{
    // O_CLOEXEC keeps the descriptor out of nginx and other children, so the lock ends with this
    // object rather than with them.
    m_lockFd = ::open("/tmp/tidewatch-rtmp1935.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_lockFd < 0) {
        m_problem = QStringLiteral("cannot open /tmp/tidewatch-rtmp1935.lock");
        return false;
    }
    // One 90 s deadline covers both waits. First the lock is retried every 100 ms without
    // blocking, then the port is polled every 200 ms until nothing answers on it.
    const QDeadlineTimer deadline(90000);
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (deadline.hasExpired()) {
            m_problem = QStringLiteral("another test run holds port %1 for too long").arg(Port);
            return false;
        }
        QThread::msleep(100);
    }
    // A server started without the lock may still be there.
    while (NginxProcess::answers(Port)) {
        if (deadline.hasExpired()) {
            m_problem = QStringLiteral("another program listens on 127.0.0.1:%1").arg(Port);
            return false;
        }
        QThread::msleep(200);
    }
    return true;
}

QString NginxRtmpServer::applicationUrl()
{
    return QStringLiteral("rtmp://127.0.0.1:%1/vod").arg(Port);
}

bool NginxRtmpServer::start(const QString& mediaFolder)
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFile::exists(ModulePath)) {
        m_problem = QStringLiteral("the nginx RTMP module is not installed (") + ModulePath + u')';
        return false;
    }
    const QString root = m_dir.path();
    const QString errorLog = root + QStringLiteral("/error.log");
    const QString conf = QStringLiteral(
                             "load_module %1;\n"
                             "daemon off;\n"
                             "master_process off;\n"
                             "pid %2/nginx.pid;\n"
                             "error_log %3 info;\n"
                             "events { worker_connections 64; }\n"
                             "rtmp {\n"
                             "  server {\n"
                             "    listen 127.0.0.1:%4;\n"
                             "    application vod { play %5; }\n"
                             "  }\n"
                             "}\n")
                             .arg(ModulePath, root, errorLog, QString::number(Port), mediaFolder);
    // The lock is taken only after the checks and the configuration, so an early failure never
    // holds it. After a later failure it stays held until the object goes.
    if (!takePort())
        return false;
    // Unlike the HTTPS server, there is no retry on another port, since the port is fixed.
    if (m_nginx.start(root, conf, Port))
        return true;
    m_problem = m_nginx.problem();
    return false;
}

// Encodes `seconds` of a 25-frame test pattern at `size` to FLV, waiting up to 60 s for ffmpeg.
// `problem` may be null; then a failure only returns false.
bool makeTestFlv(const QString& path, int seconds, const QString& size, QString* problem, bool noisy)
{
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=%1:rate=25").arg(size), QStringLiteral("-t"), QString::number(seconds)};
    if (noisy)
        arguments << QStringLiteral("-vf") << QStringLiteral("noise=alls=100:allf=t");
    arguments << QStringLiteral("-c:v") << QStringLiteral("flv1") << QStringLiteral("-q:v") << QStringLiteral("2")
              << QStringLiteral("-flvflags") << QStringLiteral("no_duration_filesize") << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        if (problem)
            *problem = QStringLiteral("ffmpeg failed: ") + ffmpeg.errorString() + u' ' + QString::fromLocal8Bit(ffmpeg.readAll());
        return false;
    }
    return true;
}
