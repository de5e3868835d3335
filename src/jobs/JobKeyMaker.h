#pragma once

#include <QSet>
#include <QString>
#include <QTime>

#include <functional>

// Row keys: "Key" + the time of day without ":". Jobs made within the same second
// get a suffix so that no two rows share a key.
class JobKeyMaker {
public:
    using Clock = std::function<QTime()>;

    explicit JobKeyMaker(Clock clock = {});

    // `inUse` tells whether a key is already taken.
    QString next(const std::function<bool(const QString&)>& inUse) const;

private:
    Clock clock_;
};
