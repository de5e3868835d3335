#include "jobs/JobListModel.h"

#include "platform/FileNames.h"

#include <utility>

JobListModel::JobListModel(QObject* parent, JobKeyMaker keys)
    : QAbstractTableModel(parent)
    , keys_(std::move(keys))
{
    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, &JobListModel::redraw);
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
    JobEntry entry;
    entry.Key = key;
    entry.Name = name;
    return addEntry(entry);
}

bool JobListModel::addEntry(const JobEntry& entry)
{
    if (entry.Key.isEmpty() || contains(entry.Key))
        return false;
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    rows_.append(entry);
    index_.insert(entry.Key, row);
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
    unseen_.remove(key);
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
    QString* value = row < 0 ? nullptr : field(rows_[row], column);
    if (!value)
        return false;
    if (column == JobColumn::Size)
        rows_[row].SizeBytes = -1;
    if (*value == text)
        return true;
    *value = text;
    changed(row, column);
    return true;
}

QString JobListModel::cell(const QString& key, JobColumn column) const
{
    const int row = rowOf(key);
    return row < 0 ? QString() : text(rows_[row], column);
}

bool JobListModel::setStatus(const QString& key, const JobStatus& status)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    if (rows_[row].Status == status)
        return true;
    rows_[row].Status = status;
    changed(row, JobColumn::Status);
    return true;
}

JobStatus JobListModel::status(const QString& key) const
{
    const int row = rowOf(key);
    return row < 0 ? JobStatus() : rows_[row].Status;
}

bool JobListModel::applyProgress(const QString& key, const JobProgress& p)
{
    const int row = rowOf(key);
    if (row < 0)
        return false;
    JobEntry& e = rows_[row];
    QList<JobColumn> columns;
    const auto update = [&columns](auto& field, const auto& value, JobColumn column) {
        if (field == value)
            return;
        field = value;
        columns << column;
    };
    if (!p.name.isEmpty())
        update(e.Name, p.name, JobColumn::Name);
    if (p.size == JobProgress::kOfferedSize) {
        const QString before = text(e, JobColumn::Size);
        e.SizeBytes = -1;
        e.Size = e.SizeSave;
        if (text(e, JobColumn::Size) != before)
            columns << JobColumn::Size;
    } else if (p.size >= 0) {
        update(e.SizeBytes, p.size, JobColumn::Size);
    }
    if (p.bytesDone >= 0)
        update(e.CompletedBytes, p.bytesDone, JobColumn::Completed);
    if (p.rate != JobProgress::kRateUnreported)
        update(e.Rate, p.rate, JobColumn::Speed);
    if (p.status.kind() != JobStatus::Kind::None)
        update(e.Status, p.status, JobColumn::Status);
    if (columns.isEmpty())
        return true;
    unseen_.insert(key);
    if (!redraw_.isActive())
        redraw_.start();
    for (const JobColumn column : columns)
        emit rowChanged(key, column);
    return true;
}

void JobListModel::redraw()
{
    const QSet<QString> keys = std::exchange(unseen_, {});
    for (const QString& key : keys) {
        const int row = rowOf(key);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, kJobColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

void JobListModel::changed(int row, JobColumn column)
{
    const QModelIndex at = index(row, static_cast<int>(column));
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole});
    emit rowChanged(rows_[row].Key, column);
}

std::optional<JobEntry> JobListModel::entry(const QString& key) const
{
    const int row = rowOf(key);
    if (row < 0)
        return std::nullopt;
    return rows_[row];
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
        if (row.Status.isPending())
            return row.Key;
    }
    return {};
}

int JobListModel::runningJobsPromptCount() const
{
    int n = 0;
    for (const JobEntry& row : rows_) {
        if (row.Status.isPending() || row.Status.showsPercent())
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
    const JobEntry& row = rows_[index.row()];
    const auto column = static_cast<JobColumn>(index.column());
    // Why a job failed is told where its "Failed!" is shown, never in a column.
    if (role == Qt::ToolTipRole && column == JobColumn::Status && !row.Status.reason().isEmpty())
        return row.Status.reason();
    return text(row, column);
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kJobColumnCount)
        return {};
    return headerText(static_cast<JobColumn>(section));
}

QString* JobListModel::field(JobEntry& row, JobColumn column)
{
    switch (column) {
    case JobColumn::Name: return &row.Name;
    case JobColumn::Size: return &row.Size;
    case JobColumn::Completed:
    case JobColumn::Status:
    case JobColumn::Speed: return nullptr;
    case JobColumn::Path: return &row.Path;
    case JobColumn::URL: return &row.URL;
    case JobColumn::OrignalName: return &row.OrignalName;
    case JobColumn::ConvertType: return &row.ConvertType;
    case JobColumn::ActionType: return &row.ActionType;
    case JobColumn::SizeSave: return &row.SizeSave;
    }
    return nullptr;
}

QString JobListModel::text(const JobEntry& row, JobColumn column)
{
    switch (column) {
    case JobColumn::Status: return row.Status.text();
    case JobColumn::Size: return row.SizeBytes >= 0 ? MegabytesText(row.SizeBytes) : row.Size;
    case JobColumn::Completed: return row.CompletedBytes >= 0 ? MegabytesText(row.CompletedBytes) : QString();
    case JobColumn::Speed:
        if (row.Rate == JobProgress::kRateUnreported)
            return QString();
        return row.Rate == JobProgress::kIdle ? kDash : QString::number(row.Rate) + QStringLiteral("KB/S");
    default: break;
    }
    const QString* value = field(const_cast<JobEntry&>(row), column);
    return value ? *value : QString();
}

void JobListModel::reindexFrom(int row)
{
    for (int i = row; i < count(); ++i)
        index_[rows_[i].Key] = i;
}
