#include "jobs/JobKeyMaker.h"

JobKeyMaker::JobKeyMaker(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return QTime::currentTime(); }))
{
}

QString JobKeyMaker::next(const std::function<bool(const QString&)>& inUse) const
{
    const QString base = QStringLiteral("Key") + clock_().toString(QStringLiteral("hhmmss AP"));
    QString key = base;
    for (int n = 2; inUse(key); ++n)
        key = base + QStringLiteral("-%1").arg(n);
    return key;
}
