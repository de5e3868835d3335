#pragma once

#include "app/HandedJobs.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalSocket;

// One running program per user and program folder: the first start holds a lock
// file and listens on a local socket of the same name; later starts find the lock
// taken. A lock left by a crashed instance is taken over. A later start hands its jobs
// to the first over the socket: one message (a 4-byte big-endian length, then the jobs'
// text), answered with one byte once taken. Only the same user's processes are heard.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: file name of the lock and socket inside folder.
    SingleInstance(const QString& folder, const QString& name);
    ~SingleInstance() override;

    // The lock and socket of the running program's folder, in the user's runtime folder.
    static std::unique_ptr<SingleInstance> forThisProgram(const QString& programFolder);

    // True when this is the first instance (it then holds the lock).
    bool tryAcquire();
    bool isHeld() const { return held_; }
    QString serverName() const;

    // Hands jobs to the instance that holds the lock, waiting for its answer; why it
    // failed, empty when the instance took them.
    QString handOver(const QList<HandedJob>& jobs) const;

signals:
    // Jobs another start handed over.
    void jobsHanded(const QList<HandedJob>& jobs);

private:
    void accept();
    void read(QLocalSocket* socket);

    QString folder_;
    QString name_;
    QLockFile lock_;
    QLocalServer server_;
    bool held_ = false;
};
