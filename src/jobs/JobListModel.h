#pragma once

#include "jobs/JobColumn.h"
#include "jobs/JobEntry.h"
#include "jobs/JobKeyMaker.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>

#include <optional>

// The job list: the only store of jobs. Rows are found by key in O(1) and never
// reordered; a write to a key that is not in the list is ignored. The state and the figures
// are numbers (setStatus, applyProgress); their texts are made here for the view, and a
// failed row's reason is the status cell's tooltip.
//
// Progress is redrawn at most once per kRedrawMs whatever the rate of the reports: the
// numbers change at once (cell() reads them), the views hear of it on the next redraw.
class JobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit JobListModel(QObject* parent = nullptr, JobKeyMaker keys = JobKeyMaker());

    // Header texts, exactly as the list shows them.
    static QString headerText(JobColumn column);

    // A key no row has yet.
    QString newKey() const;
    // Appends a row; false when the key is taken or empty.
    bool addRow(const QString& key, const QString& name);
    bool addEntry(const JobEntry& entry);
    bool removeRow(const QString& key);
    bool contains(const QString& key) const;

    static constexpr int kRedrawMs = 250;

    // Text cells; the state and the figures (Status, Completed, Speed) only through setStatus
    // and applyProgress (false here).
    bool setCell(const QString& key, JobColumn column, const QString& text);
    // Any cell as the list shows it (the status as its text).
    QString cell(const QString& key, JobColumn column) const;
    bool setStatus(const QString& key, const JobStatus& status);
    // A runner's report; false when the key is not in the list.
    bool applyProgress(const QString& key, const JobProgress& progress);
    JobStatus status(const QString& key) const;
    std::optional<JobEntry> entry(const QString& key) const;


    int count() const { return static_cast<int>(rows_.size()); }
    int rowOf(const QString& key) const;
    QString keyAt(int row) const;

    // The first row from the top whose status is pending; empty when none.
    QString firstPendingKey() const;
    // Rows that make the exit prompt ask: pending, or showing a percentage.
    int runningJobsPromptCount() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Any cell of the row changed (status included).
    void rowChanged(const QString& key, JobColumn column);

private:
    // The text cell of a column; null for the status.
    static QString* field(JobEntry& row, JobColumn column);
    static QString text(const JobEntry& row, JobColumn column);
    void changed(int row, JobColumn column);
    void redraw();
    void reindexFrom(int row);

    JobKeyMaker keys_;
    QList<JobEntry> rows_;
    QHash<QString, int> index_;
    // Rows whose progress the views have not seen yet.
    QSet<QString> unseen_;
    QTimer redraw_;
};
