#pragma once

#include "convert/FormatPresets.h"

#include <QObject>
#include <QString>

class AVC;

// The conversion engine of a converting window: offers the format names, chooses and
// reserves the output name, runs one conversion through an AVC object and reports it as
// Progress and Status. One control serves one run.
class AVCCTL : public QObject {
    Q_OBJECT
public:
    explicit AVCCTL(QObject* parent = nullptr);
    ~AVCCTL() override;

    // Full path of the output: the output folder followed by TargetFileName.
    QString TargetFile() const { return m_targetFile; }
    void SetTargetFile(const QString& path) { m_targetFile = path; }
    // File name of the output; a host may set it before a run to force the name.
    QString TargetFileName() const { return m_targetFileName; }
    void SetTargetFileName(const QString& name) { m_targetFileName = name; }

    bool Busy() const { return m_busy; }

    // Fills a format box (anything with clear() and addItem(QString)) with the format list,
    // or the audio list. The rows are few and fixed, so filling runs no events: a window
    // being built never lets other work (a finished read, a closing dialog) in halfway.
    template <class Box>
    static void InitialParam(Box& AllConvertType, bool IsAudio)
    {
        AllConvertType.clear();
        for (const QString& row : IsAudio ? FormatPresets::AudioFormatList() : FormatPresets::FormatList())
            AllConvertType.addItem(row);
    }

    // With IsGetOutPutFile: chooses the output name, creates the file empty and returns.
    // Otherwise: starts the conversion and returns; Progress and one Status follow (an end
    // known at once is raised inside the call). Owners end the control with deleteLater().
    // OutputDirectory ends with the separator.
    void ConvertFLV(const QString& FormatType, const QString& SourceFileName, const QString& OutputDirectory,
                    bool IsGetOutPutFile = false);
    // Stops the running conversion (only this control's converter process).
    void ConvertFLVStop();

    // The Status text for a format name that names no preset.
    static QString UnknownFormatText() { return QStringLiteral("Unknown output format"); }
    // The Status text when no output name can be made (no input or output folder).
    static QString NoOutputNameText() { return QStringLiteral("No output filename"); }

signals:
    void Progress(int GrossTime, int CurrentTime);
    // "Done", "Cancelled", or an error message; the run is over.
    void Status(const QString& StatusText);

private:
    void AVC1_Converting(int lDuration, int lProgress);
    void AVC1_Complete();
    void AVC1_Cancelled();
    void AVC1_ErrorEvent(const QString& ErrorMessage);
    // Leaves the busy state and raises Status.
    void finish(const QString& statusText);
    void reserveOutputName(const FormatPreset& preset);

    AVC* AVC1 = nullptr;
    QString m_targetFile;
    QString m_targetFileName;
    QString txtInputFile;
    QString txtOutPutDir;
    bool m_busy = false;
    bool m_cancelRequested = false;
};
