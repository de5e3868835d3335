#pragma once

#include <QObject>
#include <QString>

// What the scheduler needs of the runner that owns an admitted job (a download
// or a conversion runner).
class JobRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString FileKey() const = 0;
    // The transfer has reported progress and has not ended.
    virtual bool IsDownloading() const { return false; }
    // The conversion is reporting progress.
    virtual bool IsConvertting() const { return false; }
    // A transfer is under way, reported progress or not (still "Connectting...").
    virtual bool transferActive() const { return IsDownloading(); }
    virtual void CancelTransfer() {}
    virtual void StopConversion() {}
    // Closes the runner; deferred while one of its own calls is still on the stack.
    virtual void CloseRunner() = 0;

    bool holdsSlot() const { return holdsSlot_; }

private:
    friend class JobScheduler;
    bool holdsSlot_ = false;
};
