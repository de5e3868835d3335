#include "convert/AVC.h"

#include "platform/ConsoleTool.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemServices.h"

#include <QFile>
#include <QFileInfo>

namespace {

// One item of the option text: a text setting with its option, or a flag.
struct OptionItem {
    enum Kind { Text, OverWrite, DeInterlace, SameQuality } kind;
    const char* option;
    AVCSetting setting = AVCSetting::Count;
};

// The converter's fixed option order.
constexpr OptionItem optionOrder[] = {
    {OptionItem::OverWrite, "-y"},
    {OptionItem::Text, "-b", AVCSetting::VideoBitrate},
    {OptionItem::Text, "-r", AVCSetting::VideoFrameRate},
    {OptionItem::Text, "-s", AVCSetting::VideoSize},
    {OptionItem::Text, "-vcodec", AVCSetting::VideoCodec},
    {OptionItem::Text, "-vtag", AVCSetting::VideoFourCCTag},
    {OptionItem::Text, "-aspect", AVCSetting::VideoAspectRatio},
    {OptionItem::Text, "-bt", AVCSetting::VideoBitrateTolerance},
    {OptionItem::Text, "-f", AVCSetting::ForceFormat},
    {OptionItem::Text, "-target", AVCSetting::TargetFormat},
    {OptionItem::Text, "-bufsize", AVCSetting::RateControlBuffer},
    {OptionItem::Text, "-g", AVCSetting::GroupOfPictureSize},
    {OptionItem::Text, "-qscale", AVCSetting::VideoQuantiserScale},
    {OptionItem::Text, "-maxrate", AVCSetting::MaxVideoBitrate},
    {OptionItem::DeInterlace, "-deinterlace"},
    {OptionItem::SameQuality, "-sameq"},
    {OptionItem::Text, "-acodec", AVCSetting::AudioCodec},
    {OptionItem::Text, "-atag", AVCSetting::AudioFourCCTag},
    {OptionItem::Text, "-ab", AVCSetting::AudioBitrate},
    {OptionItem::Text, "-ar", AVCSetting::AudioSamples},
    {OptionItem::Text, "-ac", AVCSetting::AudioChannels},
};

} // namespace

AVC::AVC(QObject* parent)
    : QObject(parent)
    , mDosOutputs(new ConsoleTool(this))
{
    connect(mDosOutputs, &ConsoleTool::output, this, &AVC::mDosOutputs_ReceiveOutputs);
    connect(mDosOutputs, &ConsoleTool::ended, this, &AVC::mDosOutputs_CommandOver);
}

AVC::~AVC() = default;

void AVC::Set(AVCSetting setting, const QString& text)
{
    if (setting != AVCSetting::Count)
        m_values[static_cast<std::size_t>(setting)] = text;
}

QString AVC::OptionText(bool OverWrite) const
{
    QString text;
    for (const OptionItem& item : optionOrder) {
        switch (item.kind) {
        case OptionItem::OverWrite:
            if (OverWrite)
                text += QLatin1String(item.option) + u' ';
            break;
        case OptionItem::DeInterlace:
            if (m_deInterlace)
                text += QLatin1String(item.option) + u' ';
            break;
        case OptionItem::SameQuality:
            if (m_sameQuality)
                text += QLatin1String(item.option) + u' ';
            break;
        case OptionItem::Text:
            if (!value(item.setting).isEmpty())
                text += QLatin1String(item.option) + u' ' + value(item.setting) + u' ';
            break;
        }
    }
    return text;
}

QStringList AVC::Arguments(bool OverWrite) const
{
    // The option text is made of our own preset constants, so its words are its arguments.
    QStringList arguments{QStringLiteral("-i"), GetShortPathName(value(AVCSetting::SourceFile))};
    arguments += OptionText(OverWrite).split(u' ', Qt::SkipEmptyParts);
    arguments += GetShortPathName(value(AVCSetting::DestFile));
    return arguments;
}

void AVC::ConvertMedia(bool OverWrite)
{
    const QString appFolder = ProgramFolder::withTrailingSeparator(ProgramFolder::path());
    if (value(AVCSetting::SourceFile).isEmpty()) {
        emit ErrorEvent(QStringLiteral("No source filename defined"));
        return;
    }
    if (value(AVCSetting::DestFile).isEmpty()) {
        emit ErrorEvent(QStringLiteral("No destination filename defined"));
        return;
    }
    // The destination must exist for its short form; an existing file is not truncated.
    {
        QFile dest(value(AVCSetting::DestFile));
        if (dest.open(QIODevice::ReadWrite))
            dest.close();
    }
    const QString converter = appFolder + QLatin1String(ConverterName);
    const QString program = GetShortPathName(converter);
    const QStringList arguments = Arguments(OverWrite);
    if (!QFileInfo(converter).isFile()) {
        emit ErrorEvent(QStringLiteral("Unable to locate ") + QLatin1String(ConverterName));
        return;
    }

    // A converter that could not be started ends the run with the tool's own message.
    if (!mDosOutputs->start(program, arguments))
        emit ErrorEvent(mDosOutputs->LastMessage());
}

void AVC::CancelConvert()
{
    m_cancelRequested = true;
    mDosOutputs->stop();
}

void AVC::mDosOutputs_ReceiveOutputs(const QString& CommandOutputs)
{
    const std::optional<int> position = m_output.Read(CommandOutputs);
    if (!position)
        return;
    if (m_cancelRequested)
        emit Cancelled();
    else
        emit Converting(m_output.Duration(), *position);
}

void AVC::mDosOutputs_CommandOver()
{
    reportEnd();
}

void AVC::reportEnd()
{
    if (m_endReported)
        return;
    m_endReported = true;
    // A converter that ended in failure is not a finished conversion.
    if (m_cancelRequested || (mDosOutputs->ExitedNormally() && mDosOutputs->ExitCode() == 0))
        emit Complete();
    else
        emit ErrorEvent(FailedText());
}
