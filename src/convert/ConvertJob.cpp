#include "convert/ConvertJob.h"

#include "app/JobListModel.h"
#include "app/JobScheduler.h"
#include "app/JobStatus.h"
#include "convert/AVCCTL.h"
#include "download/StringOperation.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kConvert = QStringLiteral("Convert");
const QString kDash = QStringLiteral(" - ");

double mebibytes(qint64 bytes)
{
    return double(bytes) / 1024.0 / 1024.0;
}

} // namespace

ConvertJob::ConvertJob(JobHost host, QObject* parent)
    : JobRunner(parent)
    , m_host(std::move(host))
    , m_avcctl(new AVCCTL(this))
    , tmrConvert(new QTimer(this))
{
    tmrConvert->setSingleShot(true);
    tmrConvert->setInterval(100);
    connect(tmrConvert, &QTimer::timeout, this, &ConvertJob::tmrConvert_Timer);
    connect(m_avcctl, &AVCCTL::Progress, this, &ConvertJob::AVCCTL1_Progress);
    connect(m_avcctl, &AVCCTL::Status, this, &ConvertJob::AVCCTL1_Status);
}

ConvertJob::~ConvertJob() = default;

void ConvertJob::RegisterRunnerFactory(JobHost host)
{
    host.scheduler.setRunnerFactory(kConvert, [host](const JobEntry& row) { Restart(host, row); });
}

void ConvertJob::Restart(JobHost host, const JobEntry& row)
{
    // Jobs belong to the scheduler, which outlives every window.
    auto* job = new ConvertJob(host, &host.scheduler);
    job->SetFileKey(row.Key);
    job->IsResume = true;
    if (!job->Convert(row.OrignalName, row.ConvertType, row.Path)) {
        // The input is gone: the row can never run, so it must not stay pending.
        host.jobs.setCell(row.Key, JobColumn::Status, JobStatus::kFailed);
        delete job;
    }
}

QString ConvertJob::InputSizeText(qint64 bytes)
{
    return QString::number(std::nearbyint(mebibytes(bytes)), 'f', 2) + QStringLiteral("MB");
}

QString ConvertJob::OutputSizeText(qint64 bytes)
{
    return MegabytesText(bytes);
}

int ConvertJob::Percent(int grossTime, int currentTime)
{
    const double gross = grossTime == 0 ? 120 : grossTime;
    return int(std::lround(std::min<double>(gross, currentTime) / gross * 100));
}

bool ConvertJob::Convert(const QString& inputFile, const QString& formatName, const QString& outputFolder)
{
    m_input = inputFile.trimmed();
    m_format = formatName;
    m_outputFolder = outputFolder;
    if (m_input.isEmpty() || !FileExists(m_input))
        return false;
    const QString sizeText = InputSizeText(QFileInfo(m_input).size());
    JobListModel& jobs = m_host.jobs;

    if (IsResume) {
        const QString name = jobs.cell(m_fileKey, JobColumn::Name);
        m_avcctl->SetTargetFileName(name);
        m_avcctl->SetTargetFile(jobs.cell(m_fileKey, JobColumn::Path) + name);
        jobs.setCell(m_fileKey, JobColumn::Size, jobs.cell(m_fileKey, JobColumn::SizeSave));
        const QString original = jobs.cell(m_fileKey, JobColumn::OrignalName);
        jobs.setCell(m_fileKey, JobColumn::Name, original.mid(original.lastIndexOf(u'/') + 1));
    } else {
        m_fileKey = jobs.newKey();
        m_avcctl->ConvertFLV(m_format, m_input, m_outputFolder, true);
        jobs.addRow(m_fileKey, m_avcctl->TargetFileName());
        jobs.setCell(m_fileKey, JobColumn::Size, sizeText);
        jobs.setCell(m_fileKey, JobColumn::Speed, kDash);
        jobs.setCell(m_fileKey, JobColumn::Path, m_outputFolder);
        jobs.setCell(m_fileKey, JobColumn::URL, kDash);
        jobs.setCell(m_fileKey, JobColumn::OrignalName, m_input);
        jobs.setCell(m_fileKey, JobColumn::ConvertType, m_format);
        jobs.setCell(m_fileKey, JobColumn::ActionType, kConvert);
        jobs.setCell(m_fileKey, JobColumn::SizeSave, sizeText);
        if (m_host.selectLastRow)
            m_host.selectLastRow();
    }

    if (!m_host.scheduler.Admit(this, JobStatus::kPreparing)) {
        m_waitting = true;
        if (m_host.resetButtons)
            m_host.resetButtons();
        CloseRunner();
        return true;
    }
    tmrConvert->start();
    if (m_host.resetButtons)
        m_host.resetButtons();
    return true;
}

void ConvertJob::tmrConvert_Timer()
{
    tmrConvert->stop();
    QPointer<ConvertJob> self(this);
    m_inRun = true;
    m_avcctl->ConvertFLV(m_format, m_input, m_outputFolder);
    if (!self)
        return;
    m_inRun = false;
    if (m_closeRequested)
        deleteLater();
}

void ConvertJob::AVCCTL1_Progress(int GrossTime, int CurrentTime)
{
    m_isConvertting = true;
    const QString name = m_avcctl->TargetFileName();
    if (name.isEmpty())
        return;
    JobListModel& jobs = m_host.jobs;
    jobs.setCell(m_fileKey, JobColumn::Name, name);
    jobs.setCell(m_fileKey, JobColumn::Status, JobStatus::converting(Percent(GrossTime, CurrentTime)));
    jobs.setCell(m_fileKey, JobColumn::Completed, OutputSizeText(QFileInfo(m_avcctl->TargetFile()).size()));
}

void ConvertJob::giveSlotBack()
{
    const bool held = holdsSlot();
    m_host.scheduler.Release(this);
    if (held)
        m_host.scheduler.DoNextJob();
    if (m_host.resetButtons)
        m_host.resetButtons();
}

void ConvertJob::AVCCTL1_Status(const QString& StatusText)
{
    JobListModel& jobs = m_host.jobs;
    m_isConvertting = false;
    if (StatusText == QStringLiteral("Cancelled")) {
        jobs.setCell(m_fileKey, JobColumn::Status, JobStatus::kCancelled);
        jobs.setCell(m_fileKey, JobColumn::Speed, kDash);
    } else if (StatusText == QStringLiteral("Done")) {
        const QString size = OutputSizeText(QFileInfo(m_avcctl->TargetFile()).size());
        jobs.setCell(m_fileKey, JobColumn::Status, JobStatus::kFinished);
        jobs.setCell(m_fileKey, JobColumn::Completed, size);
        jobs.setCell(m_fileKey, JobColumn::Size, size);
    } else {
        // A conversion that failed is shown as such and gives its slot back.
        jobs.setCell(m_fileKey, JobColumn::Status, JobStatus::kFailed);
        jobs.setCell(m_fileKey, JobColumn::Speed, kDash);
    }
    QPointer<ConvertJob> self(this);
    giveSlotBack();
    if (self)
        CloseRunner();
}

void ConvertJob::StopConversion()
{
    m_avcctl->ConvertFLVStop();
}

void ConvertJob::CloseRunner()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_fileKey.isEmpty())
        m_host.scheduler.Unregister(this);
    emit closed();
    // Closing from inside the run waits until the converter control has returned.
    if (m_inRun)
        m_closeRequested = true;
    else
        deleteLater();
}
