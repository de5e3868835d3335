#include "download/stream/StreamTool.h"

#include "platform/ProgramFolder.h"

#include <QRegularExpression>
#include <QTimer>

StreamTool::StreamTool(QObject* parent)
    : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &StreamTool::read);
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        read();
        const bool ok = status == QProcess::NormalExit && code == 0;
        emit ended(ok, ok ? QString() : m_lastLines.join(QLatin1Char(' ')).trimmed());
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit ended(false, QStringLiteral("cannot start %1: %2").arg(program(), m_process.errorString()));
    });
}

StreamTool::~StreamTool()
{
    m_process.disconnect(this);
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString StreamTool::program()
{
    return ProgramFolder::path() + QStringLiteral("avformat.dll");
}

void StreamTool::start(const QStringList& arguments)
{
    m_pending.clear();
    m_lastLines.clear();
    m_process.start(program(), arguments);
}

void StreamTool::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    QTimer::singleShot(StopGraceMs, &m_process, [this] {
        if (isRunning())
            m_process.kill();
    });
}

void StreamTool::read()
{
    static const QRegularExpression time(QStringLiteral("time=(\\d+(?:\\.\\d+)?)"));
    m_pending += m_process.readAll();
    for (;;) {
        qsizetype end = 0;
        while (end < m_pending.size() && m_pending[end] != '\r' && m_pending[end] != '\n')
            ++end;
        if (end == m_pending.size())
            end = -1;
        if (end < 0)
            break;
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const auto match = time.match(line);
        if (match.hasMatch())
            emit position(match.captured(1).toDouble());
        else {
            m_lastLines.append(line);
            if (m_lastLines.size() > 3)
                m_lastLines.removeFirst();
        }
    }
}
