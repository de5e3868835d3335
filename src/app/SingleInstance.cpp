#include "app/SingleInstance.h"

#include "monitor/PeerCredentials.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace {

constexpr qsizetype kLengthBytes = 4;
// A later start waits this long for the first to listen and for its answer.
constexpr int kConnectMs = 5000;
constexpr int kAnswerMs = 20000;
// A connection that has not brought its whole message by then is dropped.
constexpr int kReadMs = 10000;

constexpr char kTaken = '1';
constexpr char kRefused = '0';

bool fromThisUser(const QLocalSocket& socket)
{
    return PeerCredentials::Accepts(PeerCredentials::PeerUid(static_cast<int>(socket.socketDescriptor())), geteuid());
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& name)
    : folder_(folder)
    , name_(name)
    , lock_(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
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

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!fromThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(kReadMs, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < kLengthBytes)
        return;
    const QByteArray head = socket->peek(kLengthBytes);
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    if (length > quint32(HandedJobs::MaxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + qint64(length))
        return;
    socket->skip(kLengthBytes);
    const std::optional<QList<HandedJob>> jobs = HandedJobs::decode(socket->read(length));
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(QByteArray(1, jobs ? kTaken : kRefused));
    // The later start is answered before its jobs are offered, whatever that takes.
    socket->flush();
    socket->disconnectFromServer();
    if (jobs)
        emit jobsHanded(*jobs);
}

QString SingleInstance::handOver(const QList<HandedJob>& jobs) const
{
    const QByteArray message = HandedJobs::encode(jobs);
    if (message.isEmpty())
        return QStringLiteral("The addresses and their cookies are too large to hand over");
    QLocalSocket socket;
    // The first start takes its lock a moment before it listens.
    const QDeadlineTimer connecting(kConnectMs);
    for (;;) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(1000))
            break;
        if (connecting.hasExpired())
            return QStringLiteral("The running Tidewatch cannot be reached: ") + socket.errorString();
        QThread::msleep(100);
    }
    // The cookies go to nobody but our own user's program.
    if (!fromThisUser(socket))
        return QStringLiteral("The program at %1 belongs to another user").arg(serverName());
    QByteArray frame(kLengthBytes, '\0');
    qToBigEndian<quint32>(quint32(message.size()), frame.data());
    socket.write(frame + message);
    const QDeadlineTimer answering(kAnswerMs);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(answering.remainingTime()))) {
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(int(answering.remainingTime())) || answering.hasExpired())
            break;
    }
    const QByteArray answer = socket.read(1);
    if (answer.isEmpty())
        return QStringLiteral("The running Tidewatch did not answer: ") + socket.errorString();
    if (answer.at(0) != kTaken)
        return QStringLiteral("The running Tidewatch refused the addresses");
    return {};
}
