#include "download/CDOSOutputs.h"

#include <QEventLoop>

#include <utility>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CDOSOutputs::CDOSOutputs(QObject* parent)
    : QObject(parent)
{
}

CDOSOutputs::~CDOSOutputs()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    // The pending ExecuteCommand sees its runner gone and returns.
    if (m_loop)
        m_loop->quit();
}

void CDOSOutputs::SetCommandLine(const QString& commandLine)
{
    m_commandLine = commandLine;
    const QStringList words = QProcess::splitCommand(commandLine);
    m_program = words.value(0);
    m_arguments = words.mid(1);
}

void CDOSOutputs::SetCommand(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
    m_commandLine = (QStringList{program} + arguments).join(u' ');
}

void CDOSOutputs::ExecuteCommand(const QString& commandLine)
{
    if (!commandLine.isEmpty())
        SetCommandLine(commandLine);
    run();
}

void CDOSOutputs::ExecuteCommand(const QString& program, const QStringList& arguments)
{
    SetCommand(program, arguments);
    run();
}

void CDOSOutputs::fail(const QString& text)
{
    m_lastMessage = text;
    emit Message(text);
}

void CDOSOutputs::run()
{
    if (m_running)
        return; // one run at a time per runner
    m_lastMessage.clear();
    m_exitCode = -1;
    m_exitedNormally = false;
    if (m_commandLine.isEmpty() || m_program.isEmpty()) {
        fail(QStringLiteral("Command Line empty"));
        return;
    }
    // QProcess gives no separate report for a pipe it cannot make; ask the system first.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fail(QStringLiteral("CreatePipe failed. Error: ") + QString::number(errno));
        return;
    }
    ::close(fds[0]);
    ::close(fds[1]);

    const QString path = m_program.contains(u'/') ? m_program : QStandardPaths::findExecutable(m_program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable()) {
        fail(QStringLiteral("File or command not found"));
        return;
    }

    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(path, m_arguments);
    if (!process->waitForStarted(-1)) {
        delete process;
        fail(QStringLiteral("File or command not found"));
        return;
    }
    m_process = process;
    m_decoder = QStringDecoder(QStringDecoder::System);
    m_outputs.clear();
    m_active = true;
    m_running = true;
    m_finished = false;
    connect(process, &QProcess::readyReadStandardOutput, this, &CDOSOutputs::readAvailable);
    connect(process, &QProcess::finished, this, &CDOSOutputs::finished);

    // The run ends in `finished`, which may come while a run started from one of our
    // handlers still holds the stack: the call returns after that one, the events do not wait.
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
}

void CDOSOutputs::readAvailable()
{
    QPointer<CDOSOutputs> self(this);
    while (m_process && m_active && m_process->bytesAvailable() > 0) {
        const QByteArray bytes = m_process->read(ChunkSize);
        const QString chunk = m_decoder(bytes);
        m_outputs += chunk;
        emit ReceiveOutputs(chunk);
        if (!self)
            return;
    }
}

void CDOSOutputs::finished(int exitCode, QProcess::ExitStatus status)
{
    m_exitCode = exitCode;
    m_exitedNormally = status == QProcess::NormalExit;
    QPointer<CDOSOutputs> self(this);
    readAvailable();
    if (!self)
        return;
    m_finished = true;
    emit ReceiveOutputs(QString());
    if (!self)
        return;
    if (QEventLoop* loop = std::exchange(m_loop, nullptr))
        loop->quit();
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    process->deleteLater();
    m_active = false;
    m_running = false;
    emit CommandOver();
}

void CDOSOutputs::StopProcess()
{
    if (!m_running || !m_process || m_finished)
        return;
    m_active = false;
    m_process->kill();
}
