#include "platform/ConsoleTool.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

ConsoleTool::ConsoleTool(QObject* parent)
    : QObject(parent)
{
}

ConsoleTool::~ConsoleTool()
{
    if (QProcess* process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(2000);
        delete process;
    }
}

bool ConsoleTool::refuse(const QString& text)
{
    m_lastMessage = text;
    emit cannotStart(text);
    return false;
}

bool ConsoleTool::start(const QString& program, const QStringList& arguments)
{
    if (m_process)
        return false; // one run at a time per tool
    m_program = program;
    m_arguments = arguments;
    m_lastMessage.clear();
    m_exitCode = -1;
    m_exitedNormally = false;
    if (program.isEmpty())
        return refuse(QStringLiteral("Command Line empty"));
    // QProcess gives no separate report for a pipe it cannot make; ask the system first.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return refuse(QStringLiteral("CreatePipe failed. Error: ") + QString::number(errno));
    ::close(fds[0]);
    ::close(fds[1]);

    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return refuse(QStringLiteral("File or command not found"));

    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // A tool must not outlive the program, even one killed outright: the system ends it
    // when the starting thread goes. SIGTERM lets an adapter end its own child first. A
    // program that died before the request took hold is not waited for.
    process->setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process->start(path, arguments);
    // Waits for the start only (the system's answer to exec), never for the program.
    if (!process->waitForStarted(-1)) {
        delete process;
        return refuse(QStringLiteral("File or command not found"));
    }
    m_process = process;
    m_decoder = QStringDecoder(QStringDecoder::System);
    m_outputs.clear();
    m_partLine.clear();
    m_lastWasCr = false;
    connect(process, &QProcess::readyReadStandardOutput, this, &ConsoleTool::readAvailable);
    connect(process, &QProcess::finished, this, &ConsoleTool::finished);
    return true;
}

void ConsoleTool::stop()
{
    if (m_process)
        m_process->kill();
}

void ConsoleTool::finish(int graceMs)
{
    if (!m_process)
        return;
    m_process->terminate();
    QProcess* process = m_process;
    QTimer::singleShot(graceMs, process, [process] { process->kill(); });
}

void ConsoleTool::abandon()
{
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
    // We may be inside one of the process's own signals.
    process->deleteLater();
}

void ConsoleTool::readAvailable()
{
    while (m_process && m_process->bytesAvailable() > 0) {
        const QString chunk = m_decoder(m_process->read(ChunkSize));
        m_outputs += chunk;
        emit output(chunk);
        splitLines(chunk);
    }
}

void ConsoleTool::splitLines(const QString& chunk)
{
    for (const QChar c : chunk) {
        if (c == u'\n' && m_lastWasCr) {
            m_lastWasCr = false; // the second half of "\r\n"
            continue;
        }
        m_lastWasCr = c == u'\r';
        if (c == u'\n' || c == u'\r')
            emit line(std::exchange(m_partLine, QString()));
        else
            m_partLine += c;
    }
}

void ConsoleTool::finished(int exitCode, QProcess::ExitStatus status)
{
    readAvailable();
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    process->deleteLater();
    m_exitCode = exitCode;
    m_exitedNormally = status == QProcess::NormalExit;
    if (!m_partLine.isEmpty())
        emit line(std::exchange(m_partLine, QString()));
    emit ended(m_exitCode, m_exitedNormally);
}
