#include "download/stream/StreamTool.h"

#include "platform/ProgramFolder.h"

#include <QRegularExpression>

StreamTool::StreamTool(QObject* parent)
    : QObject(parent)
{
    connect(&m_tool, &ConsoleTool::line, this, &StreamTool::line);
    connect(&m_tool, &ConsoleTool::ended, this, [this](int exitCode, bool exitedNormally) {
        const bool ok = exitedNormally && exitCode == 0;
        emit ended(ok, ok ? QString() : m_lastLines.join(QLatin1Char(' ')).trimmed());
    });
}

StreamTool::~StreamTool()
{
    // The tool's end kills a program still running and says nothing more.
    m_tool.disconnect(this);
}

QString StreamTool::program()
{
    return ProgramFolder::path() + QStringLiteral("avformat.dll");
}

void StreamTool::start(const QStringList& arguments)
{
    m_lastLines.clear();
    if (!m_tool.start(program(), arguments))
        emit ended(false, QStringLiteral("cannot start %1: %2").arg(program(), m_tool.LastMessage()));
}

void StreamTool::stop()
{
    m_tool.finish(StopGraceMs);
}

void StreamTool::line(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("time=\\d"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (time.match(trimmed).hasMatch())
        return;
    m_lastLines.append(trimmed);
    if (m_lastLines.size() > 3)
        m_lastLines.removeFirst();
}
