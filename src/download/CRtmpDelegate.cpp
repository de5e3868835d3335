#include "download/CRtmpDelegate.h"

#include "download/RtmpProgressText.h"
#include "platform/ConsoleTool.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>

CRtmpDelegate::CRtmpDelegate(QObject* parent)
    : QObject(parent)
    , objDos(new ConsoleTool(this))
{
    connect(objDos, &ConsoleTool::output, this, &CRtmpDelegate::ReceiveOutputs);
    connect(objDos, &ConsoleTool::ended, this, &CRtmpDelegate::CommandOver);
}

CRtmpDelegate::~CRtmpDelegate() = default;

void CRtmpDelegate::BeginDownload(const QString& sURL, const QString& sFileName, const QString& sRtmpPlayPath)
{
    m_lastSize = {};
    m_lastPrintedSize = {};
    m_complete = false;
    m_cancelled = false;
    const QString tool = ProgramFolder::path() + QStringLiteral("rtmp.dll");
    const QStringList arguments{QStringLiteral("-r"), sURL, QStringLiteral("-y"), sRtmpPlayPath, QStringLiteral("-o"), sFileName};
    if (!objDos->start(tool, arguments))
        emit DownloadError(objDos->LastMessage() + QStringLiteral(": ") + tool);
}

void CRtmpDelegate::CommandOver()
{
    if (m_cancelled)
        return;
    if (m_complete && objDos->ExitedNormally() && objDos->ExitCode() == 0) {
        emit DownloadComplete(m_lastPrintedSize);
        return;
    }
    // The tool's last words say why, e.g. "Download may be incomplete".
    QString lastLine;
    const QStringList lines = objDos->Outputs().split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lastLine = lines.last().trimmed();
    const QString how = objDos->ExitedNormally() ? QStringLiteral("exit status %1").arg(objDos->ExitCode())
                                                 : QStringLiteral("stopped by a signal");
    emit DownloadError(QStringLiteral("The RTMP download did not complete (%1)%2")
                           .arg(how, lastLine.isEmpty() ? QString() : QStringLiteral(": ") + lastLine));
}

void CRtmpDelegate::CancelDownload()
{
    m_cancelled = true;
    objDos->stop();
    emit DownloadCancelled(m_lastSize);
}

void CRtmpDelegate::ReceiveOutputs(const QString& chunk)
{
    if (m_cancelled)
        return;
    const RtmpChunkReport report = readRtmpChunk(chunk);
    m_lastSize = report.kiloBytes;
    if (report.kiloBytes != ByteCount{})
        m_lastPrintedSize = report.kiloBytes;
    if (report.complete) {
        m_complete = true;
        return;
    }
    emit DownloadProgress(m_lastSize);
}
