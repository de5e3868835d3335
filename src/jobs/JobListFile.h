#pragma once

#include "jobs/JobParams.h"
#include "jobs/JobStatus.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class JobListModel;

// The job list kept between runs: one JSON file, by default jobs.json in the user's state
// folder. It holds request headers, so only its owner may read it (0600), and it is written
// atomically (a whole new file renamed over the old one), a moment after rows are added,
// removed, renamed or change state; progress alone never writes it.
//
// Read back, finished rows stay finished, failed rows keep their reason, and rows that were
// running or waiting come back stopped ("Cancelled!"): nothing starts by itself, and Start
// continues a download from its partial file.
class JobListFile : public QObject {
    Q_OBJECT
public:
    using ParamsReader = std::function<JobParamsPtr(const QJsonObject& json)>;
    static constexpr int kSaveDelayMs = 1000;
    static constexpr int kVersion = 1;

    JobListFile(JobListModel& jobs, QString path, QObject* parent = nullptr);

    // $XDG_STATE_HOME/tidewatch/jobs.json; ~/.local/state/tidewatch/jobs.json when unset.
    static QString defaultPath();

    // How a kind's parameters of `type` are read back.
    void setParamsReader(const QString& type, ParamsReader reader);

    // Adds the kept rows to the list. A file that is not a job list of ours (damaged, cut
    // short) is moved aside as "<file>.unreadable-<time>" and the message says so; empty when
    // the rows were read or there was no file.
    QString load();
    // Writes the list now; the reason when it could not.
    std::optional<QString> save();
    // From now on, the list is written a moment after each change.
    void follow();
    // A change waits to be written.
    bool savePending() const { return saveDelay_.isActive(); }

    // The state a kept row comes back in.
    static JobStatus restored(const QString& state, const QString& reason);

signals:
    // A write failed; the reason is readable.
    void saveFailed(const QString& reason);

private:
    void changed();

    JobListModel& jobs_;
    QString path_;
    QHash<QString, ParamsReader> readers_;
    QHash<QString, JobStatus::Kind> kinds_; // the state each row was written in
    QTimer saveDelay_;
};
