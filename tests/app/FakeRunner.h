#pragma once

#include "app/JobRunner.h"

// A runner that only records what the scheduler asks of it.
class FakeRunner : public JobRunner {
public:
    explicit FakeRunner(QString key)
        : key_(std::move(key))
    {
    }
    QString FileKey() const override { return key_; }
    bool IsDownloading() const override { return downloading; }
    bool IsConvertting() const override { return converting; }
    bool transferActive() const override { return transferring; }
    void CancelTransfer() override { ++cancels; }
    void StopConversion() override { ++conversionStops; }
    void CloseRunner() override { ++closes; }

    bool downloading = false;
    bool converting = false;
    bool transferring = false;
    int cancels = 0;
    int conversionStops = 0;
    int closes = 0;

private:
    QString key_;
};
