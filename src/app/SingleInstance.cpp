#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& folder, const QString& name)
    : folder_(folder)
    , name_(name)
    , lock_(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    server_.close();
    if (held_)
        lock_.unlock();
}

std::unique_ptr<SingleInstance> SingleInstance::forThisProgram(const QString& programFolder)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray id = QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return std::make_unique<SingleInstance>(folder, QStringLiteral("tidewatch-") + QString::fromLatin1(id));
}

bool SingleInstance::tryAcquire()
{
    if (held_)
        return true;
    if (!lock_.tryLock(0))
        return false;
    held_ = true;
    // The lock decides; a socket left by a crashed instance is stale and removed.
    QLocalServer::removeServer(serverName());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(serverName());
    return true;
}

QString SingleInstance::serverName() const
{
    return QDir(folder_).filePath(name_ + QStringLiteral(".sock"));
}
