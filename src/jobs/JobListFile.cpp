#include "jobs/JobListFile.h"

#include "jobs/JobColumn.h"
#include "jobs/JobListModel.h"
#include "platform/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>


namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString stateName(JobStatus::Kind kind)
{
    switch (kind) {
    case JobStatus::Kind::None: return QStringLiteral("new");
    case JobStatus::Kind::Pending: return QStringLiteral("pending");
    case JobStatus::Kind::Connecting: return QStringLiteral("connecting");
    case JobStatus::Kind::Preparing: return QStringLiteral("preparing");
    case JobStatus::Kind::Downloading: return QStringLiteral("downloading");
    case JobStatus::Kind::Recording: return QStringLiteral("recording");
    case JobStatus::Kind::Retrying: return QStringLiteral("retrying");
    case JobStatus::Kind::Converting: return QStringLiteral("converting");
    case JobStatus::Kind::Finished: return QStringLiteral("finished");
    case JobStatus::Kind::Cancelled: return QStringLiteral("cancelled");
    case JobStatus::Kind::Failed: return QStringLiteral("failed");
    }
    return {};
}

QJsonObject rowJson(const JobEntry& e)
{
    QJsonObject row{
        {QStringLiteral("key"), e.Key},
        {QStringLiteral("kind"), e.ActionType},
        {QStringLiteral("name"), e.Name},
        {QStringLiteral("size"), e.Size},
        {QStringLiteral("sizeSave"), e.SizeSave},
        {QStringLiteral("sizeBytes"), e.SizeBytes},
        {QStringLiteral("completedBytes"), e.CompletedBytes},
        {QStringLiteral("state"), stateName(e.Status.kind())},
        {QStringLiteral("path"), e.Path},
        {QStringLiteral("url"), e.URL},
        {QStringLiteral("originalName"), e.OrignalName},
        {QStringLiteral("convertType"), e.ConvertType},
    };
    if (!e.Status.reason().isEmpty())
        row.insert(QStringLiteral("reason"), e.Status.reason());
    if (e.Params) {
        QJsonObject params = e.Params->toJson();
        params.insert(QStringLiteral("type"), e.Params->type());
        row.insert(QStringLiteral("params"), params);
    }
    return row;
}

// A row of ours: an object with a key and a kind.
bool isRow(const QJsonValue& value)
{
    const QJsonObject row = value.toObject();
    return value.isObject() && !row.value(QStringLiteral("key")).toString().isEmpty()
           && !row.value(QStringLiteral("kind")).toString().isEmpty();
}

} // namespace

JobListFile::JobListFile(JobListModel& jobs, QString path, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , path_(std::move(path))
{
    saveDelay_.setSingleShot(true);
    saveDelay_.setInterval(kSaveDelayMs);
    connect(&saveDelay_, &QTimer::timeout, this, [this] {
        if (const auto why = save())
            emit saveFailed(*why);
    });
}

QString JobListFile::defaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules ignore a relative path.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tidewatch/jobs.json");
}

void JobListFile::setParamsReader(const QString& type, ParamsReader reader)
{
    readers_.insert(type, std::move(reader));
}

JobStatus JobListFile::restored(const QString& state, const QString& reason)
{
    if (state == stateName(JobStatus::Kind::Finished))
        return JobStatus::Kind::Finished;
    if (state == stateName(JobStatus::Kind::Failed))
        return JobStatus::failed(reason);
    return JobStatus::Kind::Cancelled;
}

QString JobListFile::load()
{
    QFile file(path_);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The kept job list %1 could not be read: %2").arg(path_, file.errorString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    const QJsonObject top = doc.object();
    const QJsonArray rows = top.value(QStringLiteral("jobs")).toArray();
    bool readable = error.error == QJsonParseError::NoError && doc.isObject()
                    && top.value(QStringLiteral("version")).toInt() == kVersion
                    && top.value(QStringLiteral("jobs")).isArray();
    for (const QJsonValue& row : rows)
        readable = readable && isRow(row);
    if (!readable) {
        const QString aside = path_ + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(path_, aside);
        return QStringLiteral("The kept job list %1 is damaged. It was moved aside as %2, and the job list "
                              "starts empty.")
            .arg(path_, aside);
    }
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        JobEntry e;
        e.Key = row.value(QStringLiteral("key")).toString();
        e.ActionType = row.value(QStringLiteral("kind")).toString();
        e.Name = row.value(QStringLiteral("name")).toString();
        e.Size = row.value(QStringLiteral("size")).toString();
        e.SizeSave = row.value(QStringLiteral("sizeSave")).toString();
        e.SizeBytes = row.value(QStringLiteral("sizeBytes")).toInteger(-1);
        e.CompletedBytes = row.value(QStringLiteral("completedBytes")).toInteger(-1);
        e.Rate = e.CompletedBytes >= 0 ? JobProgress::kIdle : JobProgress::kRateUnreported;
        e.Status = restored(row.value(QStringLiteral("state")).toString(), row.value(QStringLiteral("reason")).toString());
        e.Path = row.value(QStringLiteral("path")).toString();
        e.URL = row.value(QStringLiteral("url")).toString();
        e.OrignalName = row.value(QStringLiteral("originalName")).toString();
        e.ConvertType = row.value(QStringLiteral("convertType")).toString();
        const QJsonObject params = row.value(QStringLiteral("params")).toObject();
        const auto reader = readers_.constFind(params.value(QStringLiteral("type")).toString());
        if (reader != readers_.cend())
            e.Params = (*reader)(params);
        if (jobs_.addEntry(e))
            kinds_.insert(e.Key, e.Status.kind());
    }
    return {};
}

std::optional<QString> JobListFile::save()
{
    saveDelay_.stop();
    QJsonArray rows;
    kinds_.clear();
    for (int i = 0; i < jobs_.count(); ++i) {
        const std::optional<JobEntry> e = jobs_.entry(jobs_.keyAt(i));
        rows.append(rowJson(*e));
        kinds_.insert(e->Key, e->Status.kind());
    }
    const QByteArray text =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), kVersion}, {QStringLiteral("jobs"), rows}}).toJson();

    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 could not be made").arg(folder);
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    // Written beside the list and renamed over it: a crash leaves the old list or the new.
    return WritePrivateFile(path_, text);
}

void JobListFile::follow()
{
    connect(&jobs_, &QAbstractItemModel::rowsInserted, this, &JobListFile::changed);
    connect(&jobs_, &QAbstractItemModel::rowsRemoved, this, &JobListFile::changed);
    connect(&jobs_, &JobListModel::rowChanged, this, [this](const QString& key, JobColumn column) {
        // Figures and percentages change all the time; the list is written for what lasts.
        if (column == JobColumn::Completed || column == JobColumn::Speed)
            return;
        if (column == JobColumn::Status && jobs_.status(key).kind() == kinds_.value(key, JobStatus::Kind::None))
            return;
        changed();
    });
}

void JobListFile::changed()
{
    if (!saveDelay_.isActive())
        saveDelay_.start();
}
