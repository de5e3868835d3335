#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <memory>

// One running program per user and program folder: the first start holds a lock
// file and listens on a local socket of the same name; later starts find the lock
// taken. A lock left by a crashed instance is taken over.
class SingleInstance {
public:
    // name: file name of the lock and socket inside folder.
    SingleInstance(const QString& folder, const QString& name);
    ~SingleInstance();

    // The lock and socket of the running program's folder, in the user's runtime folder.
    static std::unique_ptr<SingleInstance> forThisProgram(const QString& programFolder);

    // True when this is the first instance (it then holds the lock).
    bool tryAcquire();
    bool isHeld() const { return held_; }
    QString serverName() const;

private:
    QString folder_;
    QString name_;
    QLockFile lock_;
    QLocalServer server_;
    bool held_ = false;
};
