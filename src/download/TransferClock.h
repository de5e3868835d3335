#pragma once

#include "download/TransferTiming.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The clocks of one transfer, or of one piece of it: the time without data after which its
// connection counts as broken, and the waits before its retries, the waits of its timing one
// after the other. The timing is read at each step, so that its owner may change it.
class TransferClock : public QObject {
    Q_OBJECT
public:
    explicit TransferClock(const TransferTiming& timing, QObject* parent = nullptr);

    // A request went out or data came: the time without data starts again.
    void alive();
    // Nothing is awaited from the network now.
    void quiet() { m_stall.stop(); }
    // Both clocks stop.
    void stop();
    // The retries count from zero again.
    void resetRetries() { m_retries = 0; }

    struct Retry {
        int number; // from 1
        int waitMs;
    };
    // Starts the wait before the next retry (retryDue at its end); none when all are used.
    std::optional<Retry> retryLater();
    // Why a stalled connection was given up.
    QString stallReason() const;

signals:
    void stalled();
    void retryDue();

private:
    const TransferTiming& m_timing;
    QTimer m_stall;
    QTimer m_retry;
    int m_retries = 0;
};
