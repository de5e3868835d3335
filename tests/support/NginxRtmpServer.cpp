#include "support/NginxRtmpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

namespace {

const QString ModulePath = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");

QString tail(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(log.readAll().right(2000));
}

} // namespace

NginxRtmpServer::~NginxRtmpServer()
{
    if (m_nginx.state() != QProcess::NotRunning) {
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(3000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(3000);
        }
    }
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
    QFile file(root + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) < 0) {
        m_problem = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
    file.close();
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    m_nginx.start(QStringLiteral("nginx"), {QStringLiteral("-e"), errorLog, QStringLiteral("-p"), root,
                                           QStringLiteral("-c"), file.fileName()});
    if (!m_nginx.waitForStarted(5000)) {
        m_problem = QStringLiteral("nginx does not start: ") + m_nginx.errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (m_nginx.state() == QProcess::NotRunning)
            break;
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), Port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    m_problem = QStringLiteral("nginx does not listen on 127.0.0.1:%1: %2 %3")
                    .arg(QString::number(Port), QString::fromLocal8Bit(m_nginx.readAll()), tail(errorLog));
    return false;
}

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
