#include "convert/AVCCTL.h"

#include "convert/AVC.h"
#include "platform/FileNames.h"

#include <QFile>

AVCCTL::AVCCTL(QObject* parent)
    : QObject(parent)
    , AVC1(new AVC(this))
{
    connect(AVC1, &AVC::Converting, this, &AVCCTL::AVC1_Converting);
    connect(AVC1, &AVC::Complete, this, &AVCCTL::AVC1_Complete);
    connect(AVC1, &AVC::Cancelled, this, &AVCCTL::AVC1_Cancelled);
    connect(AVC1, &AVC::ErrorEvent, this, &AVCCTL::AVC1_ErrorEvent);
}

AVCCTL::~AVCCTL() = default;

void AVCCTL::reserveOutputName(const FormatPreset& preset)
{
    const QString fileName = txtInputFile.mid(txtInputFile.lastIndexOf(u'/') + 1);
    QString base = NameBeforeFirstDot(fileName);
    // A name without a dot keeps itself rather than giving an output named only "(1)".
    if (base.isEmpty())
        base = fileName;
    m_targetFileName = GetFreeFileName(txtOutPutDir, base, preset.extension, true);
    if (m_targetFileName.isEmpty()) {
        m_targetFile.clear();
        return;
    }
    m_targetFile = txtOutPutDir + m_targetFileName;
    QFile reserved(m_targetFile);
    if (reserved.open(QIODevice::ReadWrite))
        reserved.close();
}

void AVCCTL::ConvertFLV(const QString& FormatType, const QString& SourceFileName, const QString& OutputDirectory,
                        bool IsGetOutPutFile)
{
    if (!IsGetOutPutFile) {
        if (m_busy)
            return;
        m_busy = true;
    }
    txtInputFile = SourceFileName;
    txtOutPutDir = OutputDirectory;

    if (!IsGetOutPutFile) {
        // A stop that came before the run began leaves nothing to run.
        if (m_cancelRequested) {
            finish(QStringLiteral("Cancelled"));
            return;
        }
        emit Progress(0, 1);
    }

    const FormatPreset* preset = FormatPresets::Find(FormatType);
    if (!preset) {
        // Ending with a Status lets the host give the job's slot back instead of hanging.
        if (!IsGetOutPutFile)
            finish(UnknownFormatText());
        return;
    }
    if (IsGetOutPutFile) {
        reserveOutputName(*preset);
        return;
    }
    if (m_targetFileName.isEmpty())
        reserveOutputName(*preset);
    if (m_targetFileName.isEmpty()) {
        finish(NoOutputNameText());
        return;
    }

    for (const auto& [setting, value] : preset->settings)
        AVC1->Set(setting, value);
    AVC1->Set(AVCSetting::SourceFile, txtInputFile);
    AVC1->Set(AVCSetting::DestFile, txtOutPutDir + m_targetFileName);
    AVC1->ConvertMedia(true);
}

void AVCCTL::ConvertFLVStop()
{
    m_cancelRequested = true;
    AVC1->CancelConvert();
    m_targetFile.clear();
    m_targetFileName.clear();
}

void AVCCTL::finish(const QString& statusText)
{
    m_busy = false;
    emit Status(statusText);
}

void AVCCTL::AVC1_Converting(int lDuration, int lProgress)
{
    emit Progress(lDuration, lProgress);
}

void AVCCTL::AVC1_Complete()
{
    finish(m_cancelRequested ? QStringLiteral("Cancelled") : QStringLiteral("Done"));
}

void AVCCTL::AVC1_Cancelled()
{
    emit Status(QStringLiteral("Cancelled"));
}

void AVCCTL::AVC1_ErrorEvent(const QString& ErrorMessage)
{
    finish(ErrorMessage);
}
