#include "platform/CDOSOutputs.h"

#include "platform/ConsoleTool.h"

#include <QEventLoop>
#include <QPointer>

#include <utility>

CDOSOutputs::CDOSOutputs(QObject* parent)
    : QObject(parent)
    , m_tool(new ConsoleTool(this))
{
    connect(m_tool, &ConsoleTool::output, this, [this](const QString& chunk) {
        if (m_active)
            emit ReceiveOutputs(chunk);
    });
    connect(m_tool, &ConsoleTool::ended, this, &CDOSOutputs::ended);
    connect(m_tool, &ConsoleTool::cannotStart, this, &CDOSOutputs::Message);
}

CDOSOutputs::~CDOSOutputs()
{
    // Destroyed from one of its handlers: the program ends now, the tool whose signal is
    // still on the stack goes later, and the pending ExecuteCommand returns.
    m_tool->disconnect(this);
    m_tool->abandon();
    m_tool->setParent(nullptr);
    m_tool->deleteLater();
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

QString CDOSOutputs::Outputs() const { return m_tool->Outputs(); }
bool CDOSOutputs::Running() const { return m_tool->Running(); }
int CDOSOutputs::ExitCode() const { return m_tool->ExitCode(); }
bool CDOSOutputs::ExitedNormally() const { return m_tool->ExitedNormally(); }
QString CDOSOutputs::LastMessage() const { return m_tool->LastMessage(); }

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

void CDOSOutputs::run()
{
    if (m_tool->Running())
        return;
    if (!m_tool->start(m_commandLine.isEmpty() ? QString() : m_program, m_arguments))
        return;
    m_active = true;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
}

void CDOSOutputs::ended()
{
    QPointer<CDOSOutputs> self(this);
    emit ReceiveOutputs(QString());
    if (!self)
        return;
    if (QEventLoop* loop = std::exchange(m_loop, nullptr))
        loop->quit();
    m_active = false;
    emit CommandOver();
}

void CDOSOutputs::StopProcess()
{
    if (!m_tool->Running())
        return;
    m_active = false;
    m_tool->stop();
}
