#include "jobs/JobStatus.h"

#include <utility>

JobStatus JobStatus::downloading(int percent)
{
    JobStatus s(Kind::Downloading);
    s.percent_ = percent;
    return s;
}

JobStatus JobStatus::converting(int percent)
{
    JobStatus s(Kind::Converting);
    s.percent_ = percent;
    return s;
}

JobStatus JobStatus::recording(int seconds)
{
    JobStatus s(Kind::Recording);
    s.seconds_ = seconds;
    return s;
}

JobStatus JobStatus::failed(QString reason)
{
    JobStatus s(Kind::Failed);
    s.reason_ = std::move(reason);
    return s;
}

JobStatus JobStatus::retrying(int retry, int retries, int waitMs, QString reason)
{
    JobStatus s(Kind::Retrying);
    s.retry_ = retry;
    s.retries_ = retries;
    s.waitMs_ = waitMs;
    s.reason_ = std::move(reason);
    return s;
}

JobStatus JobStatus::waitingForEngine(int waitMs, QString reason)
{
    return retrying(0, 0, waitMs, std::move(reason));
}

QString JobStatus::text() const
{
    switch (kind_) {
    case Kind::None: return QString();
    case Kind::Pending: return kPending;
    case Kind::Connecting: return kConnecting;
    case Kind::Preparing: return kPreparing;
    case Kind::Downloading:
        return QStringLiteral("Downloading (%1)")
            .arg(percent_ < 0 ? QStringLiteral("unknown") : QString::number(percent_) + u'%');
    case Kind::Recording:
        return QStringLiteral("Recording (%1:%2:%3)")
            .arg(seconds_ / 3600, 2, 10, QLatin1Char('0'))
            .arg(seconds_ / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds_ % 60, 2, 10, QLatin1Char('0'));
    case Kind::Retrying:
        if (waitsForEngine())
            return QStringLiteral("Waiting for the engine (%1 s)").arg((waitMs_ + 999) / 1000);
        return QStringLiteral("Retrying in %1 s (%2/%3)").arg((waitMs_ + 999) / 1000).arg(retry_).arg(retries_);
    case Kind::Converting: return QStringLiteral("Converting (%1%)").arg(percent_);
    case Kind::Finished: return kFinished;
    case Kind::Cancelled: return kCancelled;
    case Kind::Failed: return kFailed;
    }
    return QString();
}
