#include "app/JobStatus.h"

namespace JobStatus {

QString downloading(const QString& percentText)
{
    return QStringLiteral("Downloading (%1)").arg(percentText);
}

QString converting(int percent)
{
    return QStringLiteral("Converting (%1%)").arg(percent);
}

bool isBusy(const QString& status)
{
    return status.contains(u'%') || status.trimmed().isEmpty();
}

bool isPending(const QString& status)
{
    return status.contains(QStringLiteral("Pending"));
}

bool isEnded(const QString& status)
{
    return status.contains(QStringLiteral("Finished")) || status.contains(QStringLiteral("Cancelled"))
        || status.contains(QStringLiteral("Failed"));
}

bool isInMotion(const QString& status)
{
    return status.contains(QStringLiteral("ing"));
}

} // namespace JobStatus
