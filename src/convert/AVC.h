#pragma once

#include "convert/ConverterOutput.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class ConsoleTool;

// The text settings of one conversion. Each non-empty value writes its option into the
// converter's command line; the order here is not the order of the options.
enum class AVCSetting {
    SourceFile,
    DestFile,
    VideoBitrate,
    VideoFrameRate,
    VideoSize,
    VideoCodec,
    VideoFourCCTag,
    VideoAspectRatio,
    VideoBitrateTolerance,
    ForceFormat,
    TargetFormat,
    RateControlBuffer,
    GroupOfPictureSize,
    VideoQuantiserScale,
    MaxVideoBitrate,
    AudioCodec,
    AudioFourCCTag,
    AudioBitrate,
    AudioSamples,
    AudioChannels,
    Count
};

// Turns one set of conversion settings into the converter's command, runs the converter
// "avformat.dll" of the program folder through a console tool, and reports what its
// output says. One object serves one conversion; the run is asynchronous.
//
// The converter is started from an argument list: the source and destination paths are
// one argument each; a setting that carries several words ("mpeg4 -vtag divx") gives one
// argument per word.
class AVC : public QObject {
    Q_OBJECT
public:
    static constexpr auto ConverterName = "avformat.dll";

    explicit AVC(QObject* parent = nullptr);
    ~AVC() override;

    void Set(AVCSetting setting, const QString& value);
    void SetDeInterlace(bool on) { m_deInterlace = on; }
    void SetSameQuality(bool on) { m_sameQuality = on; }

    // The options as one text, each followed by a blank, in the converter's fixed order.
    QString OptionText(bool OverWrite) const;
    // The converter's arguments: "-i", the source, the option words, the destination.
    // Paths are in their short form (empty when the file does not exist).
    QStringList Arguments(bool OverWrite) const;

    // Builds the command, makes sure the destination exists, and starts the converter;
    // returns at once. A run that cannot start raises ErrorEvent inside the call.
    void ConvertMedia(bool OverWrite);
    // Marks the run as cancelled and ends this run's converter process (no other).
    void CancelConvert();

    // The tool, for owners that want its messages or its last command.
    ConsoleTool* Runner() const { return mDosOutputs; }

    // Error texts of a run that failed after it started.
    static QString FailedText() { return QStringLiteral("Conversion failed"); }

public slots:
    void mDosOutputs_ReceiveOutputs(const QString& CommandOutputs);
    void mDosOutputs_CommandOver();

signals:
    void Converting(int lDuration, int lProgress);
    // The converter ended after it succeeded or was cancelled.
    void Complete();
    void Cancelled();
    // A name is missing, the converter cannot be found or started, or it failed.
    void ErrorEvent(const QString& ErrorMessage);

private:
    // Complete or ErrorEvent, once per run.
    void reportEnd();
    QString value(AVCSetting setting) const { return m_values[static_cast<std::size_t>(setting)]; }

    std::array<QString, static_cast<std::size_t>(AVCSetting::Count)> m_values;
    bool m_deInterlace = false;
    bool m_sameQuality = false;
    bool m_cancelRequested = false;
    bool m_endReported = false;
    ConverterOutput m_output;
    ConsoleTool* mDosOutputs = nullptr;
};
