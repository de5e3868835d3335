#include "convert/ConvertJob.h"

#include "convert/AVCCTL.h"
#include "convert/ConvertParams.h"
#include "jobs/NewJobRow.h"
#include "platform/FileNames.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

double mebibytes(qint64 bytes)
{
    return double(bytes) / 1024.0 / 1024.0;
}

} // namespace

ConvertJob::ConvertJob(const JobEntry& row, QObject* parent)
    : JobRunner(row.Key, parent)
    , m_avcctl(new AVCCTL(this))
    , m_input(row.params<ConvertParams>() ? row.params<ConvertParams>()->inputFile() : QString())
    , m_format(row.ConvertType)
    , m_outputFolder(row.Path)
{
    // The output name was reserved when the row was made; a restart converts into it again.
    m_avcctl->SetTargetFileName(row.Name);
    m_avcctl->SetTargetFile(row.Path + row.Name);
    tmrConvert.setSingleShot(true);
    tmrConvert.setInterval(100);
    connect(&tmrConvert, &QTimer::timeout, this, &ConvertJob::tmrConvert_Timer);
    connect(m_avcctl, &AVCCTL::Progress, this, &ConvertJob::AVCCTL1_Progress);
    connect(m_avcctl, &AVCCTL::Status, this, &ConvertJob::AVCCTL1_Status);
}

ConvertJob::~ConvertJob() = default;

JobQueue::RunnerFactory ConvertJob::factory()
{
    return [](const JobEntry& row) -> JobRunner* { return new ConvertJob(row); };
}

std::optional<JobEntry> ConvertJob::newRow(const QString& inputFile, const QString& formatName,
                                           const QString& outputFolder)
{
    const QString input = inputFile.trimmed();
    if (input.isEmpty() || !FileExists(input))
        return std::nullopt;
    AVCCTL namer;
    namer.ConvertFLV(formatName, input, outputFolder, true);
    const QString sizeText = InputSizeText(QFileInfo(input).size());
    JobEntry row = NewJobRow{kKind, namer.TargetFileName(), sizeText, outputFolder, kDash, input, formatName,
                             std::make_shared<ConvertParams>(input)}
                       .row();
    row.Rate = JobProgress::kIdle;
    return row;
}

QString ConvertJob::InputSizeText(qint64 bytes)
{
    return QString::number(std::nearbyint(mebibytes(bytes)), 'f', 2) + QStringLiteral("MB");
}

int ConvertJob::Percent(int grossTime, int currentTime)
{
    const double gross = grossTime == 0 ? 120 : grossTime;
    return int(std::lround(std::min<double>(gross, currentTime) / gross * 100));
}

void ConvertJob::run()
{
    if (m_input.isEmpty() || !FileExists(m_input)) {
        fail(QStringLiteral("The file to convert \"%1\" is missing").arg(m_input));
        return;
    }
    JobProgress restart;
    restart.size = JobProgress::kOfferedSize;
    reportProgress(restart);
    tmrConvert.start();
}

void ConvertJob::halt()
{
    tmrConvert.stop();
    m_avcctl->ConvertFLVStop();
}

void ConvertJob::tmrConvert_Timer()
{
    m_avcctl->ConvertFLV(m_format, m_input, m_outputFolder);
}

void ConvertJob::AVCCTL1_Progress(int GrossTime, int CurrentTime)
{
    if (!working())
        return;
    m_isConvertting = true;
    const QString name = m_avcctl->TargetFileName();
    if (name.isEmpty())
        return;
    JobProgress progress{JobStatus::converting(Percent(GrossTime, CurrentTime)),
                         QFileInfo(m_avcctl->TargetFile()).size()};
    progress.name = name;
    reportProgress(progress);
}

void ConvertJob::AVCCTL1_Status(const QString& StatusText)
{
    m_isConvertting = false;
    if (!working() || StatusText == QStringLiteral("Cancelled"))
        return; // only our own stop cancels
    if (StatusText == QStringLiteral("Done")) {
        reportProgress(JobProgress::completeFile(QFileInfo(m_avcctl->TargetFile()).size()));
        complete();
        return;
    }
    // A conversion that failed is shown as such and gives its slot back.
    fail(StatusText);
}
