#include "app/JobListModel.h"

#include "app/JobStatus.h"

JobListModel::JobListModel(QObject* parent, JobKeyMaker keys)
    : QAbstractTableModel(parent)
    , keys_(std::move(keys))
{
}

QString JobListModel::headerText(JobColumn column)
{
    switch (column) {
    case JobColumn::Name: return QStringLiteral("Name") + QString(15, u' ');
    case JobColumn::Size: return QStringLiteral("Size");
    case JobColumn::Completed: return QStringLiteral("Completed");
    case JobColumn::Status: return QStringLiteral("Status") + QString(40, u' ');
    case JobColumn::Speed: return QStringLiteral("Speed");
    case JobColumn::Path: return QStringLiteral("Path");
    case JobColumn::URL: return QStringLiteral("URL");
    case JobColumn::OrignalName: return QStringLiteral("OrignalName");
    case JobColumn::ConvertType: return QStringLiteral("ConvertType");
    case JobColumn::ActionType: return QStringLiteral("ActionType");
    case JobColumn::SizeSave: return QStringLiteral("SizeSave");
    }
    return {};
}

QString JobListModel::newKey() const
{
    return keys_.next([this](const QString& key) { return contains(key); });
}

bool JobListModel::addRow(const QString& key, const QString& name)
{
    if (key.isEmpty() || contains(key))
        return false;
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    JobEntry entry;
    entry.Key = key;
    entry.Name = name;
    rows_.append(entry);
    index_.insert(key, row);
    endInsertRows();
    return true;
}

bool JobListModel::removeRow(const QString& key)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    index_.remove(key);
    reindexFrom(row);
    endRemoveRows();
    return true;
}

bool JobListModel::contains(const QString& key) const
{
    return index_.contains(key);
}

bool JobListModel::setCell(const QString& key, JobColumn column, const QString& text)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    QString& value = field(rows_[row], column);
    if (value == text)
        return true;
    value = text;
    const QModelIndex at = index(row, static_cast<int>(column));
    emit dataChanged(at, at, {Qt::DisplayRole});
    emit rowChanged(key, column);
    return true;
}

QString JobListModel::cell(const QString& key, JobColumn column) const
{
    const int row = rowOf(key);
    return row < 0 ? QString() : field(rows_[row], column);
}

std::optional<JobEntry> JobListModel::entry(const QString& key) const
{
    const int row = rowOf(key);
    if (row < 0)
        return std::nullopt;
    return rows_[row];
}

void JobListModel::setRtmpPlayPath(const QString& key, const QString& playPath)
{
    const int row = rowOf(key);
    if (row >= 0)
        rows_[row].RtmpPlayPath = playPath;
}

QString JobListModel::rtmpPlayPath(const QString& key) const
{
    const int row = rowOf(key);
    return row < 0 ? QString() : rows_[row].RtmpPlayPath;
}

int JobListModel::rowOf(const QString& key) const
{
    return index_.value(key, -1);
}

QString JobListModel::keyAt(int row) const
{
    return row >= 0 && row < count() ? rows_[row].Key : QString();
}

QString JobListModel::firstPendingKey() const
{
    for (const JobEntry& row : rows_) {
        if (JobStatus::isPending(row.Status))
            return row.Key;
    }
    return {};
}

int JobListModel::runningJobsPromptCount() const
{
    int n = 0;
    for (const JobEntry& row : rows_) {
        if (JobStatus::isPending(row.Status) || row.Status.contains(u'%'))
            ++n;
    }
    return n;
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || index.column() >= kJobColumnCount)
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return field(rows_[index.row()], static_cast<JobColumn>(index.column()));
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kJobColumnCount)
        return {};
    return headerText(static_cast<JobColumn>(section));
}

QString& JobListModel::field(JobEntry& row, JobColumn column)
{
    return const_cast<QString&>(field(static_cast<const JobEntry&>(row), column));
}

const QString& JobListModel::field(const JobEntry& row, JobColumn column)
{
    switch (column) {
    case JobColumn::Name: return row.Name;
    case JobColumn::Size: return row.Size;
    case JobColumn::Completed: return row.Completed;
    case JobColumn::Status: return row.Status;
    case JobColumn::Speed: return row.Speed;
    case JobColumn::Path: return row.Path;
    case JobColumn::URL: return row.URL;
    case JobColumn::OrignalName: return row.OrignalName;
    case JobColumn::ConvertType: return row.ConvertType;
    case JobColumn::ActionType: return row.ActionType;
    case JobColumn::SizeSave: return row.SizeSave;
    }
    return row.Name;
}

void JobListModel::reindexFrom(int row)
{
    for (int i = row; i < count(); ++i)
        index_[rows_[i].Key] = i;
}
