#include "download/TransferClock.h"

TransferClock::TransferClock(const TransferTiming& timing, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
{
    m_stall.setSingleShot(true);
    m_retry.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, &TransferClock::stalled);
    connect(&m_retry, &QTimer::timeout, this, &TransferClock::retryDue);
}

void TransferClock::alive()
{
    m_stall.start(m_timing.stallMs);
}

void TransferClock::stop()
{
    m_stall.stop();
    m_retry.stop();
}

std::optional<TransferClock::Retry> TransferClock::retryLater()
{
    m_stall.stop();
    if (m_retries >= int(m_timing.retryWaitsMs.size()))
        return std::nullopt;
    const int wait = m_timing.retryWaitsMs[size_t(m_retries++)];
    m_retry.start(wait);
    return Retry{m_retries, wait};
}

QString TransferClock::stallReason() const
{
    return QStringLiteral("No data for %1 s").arg(QString::number(m_timing.stallMs / 1000.0));
}
