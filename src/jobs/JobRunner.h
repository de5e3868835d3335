#pragma once

#include "jobs/JobProgress.h"
#include "jobs/JobStatus.h"

#include <QObject>
#include <QString>

// The work of one job row: a download, a conversion, a stream... made by the runner
// factory of the row's kind when the row gets a slot, and owned by the queue.
//
// A runner is asynchronous: start() and stop() return at once; the work reports its state
// and figures as numbers through progress() (the job list makes the row's texts), then ends with exactly one of completed() or failed(reason), or silently
// after stop(). Nothing a runner does waits in a nested event loop.
//
// The close rule, the same for every runner: a runner ends once. From its end on it
// reports nothing more, it raises closed(), and it is deleted later (deleteLater), never
// from inside one of its own calls: a handler of any of its signals may stop it or end the
// program's use of it, and the runner's own code that raised the signal still returns
// safely. Owners never delete a runner themselves while it runs.
class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QString key, QObject* parent = nullptr);

    const QString& key() const { return key_; }
    // The status the row shows from the start until the first report.
    virtual JobStatus startStatus() const { return JobStatus::Kind::Connecting; }
    // The work is converting (the program's end stops only its own converters).
    virtual bool isConverting() const { return false; }

    // Begins the work once; a failure known at once is reported inside the call.
    void start();
    // Ends the work without a report (Stop, Delete, the program's end).
    void stop();
    // Stop for work that can end with a result (a live recording keeps what it recorded):
    // true when the runner took the stop that way and still reports its end; false when
    // the work has to be stopped.
    virtual bool finishOnStop() { return false; }
    bool isClosed() const { return closed_; }

signals:
    void progress(const JobProgress& progress);
    void completed();
    void failed(const QString& reason);
    // The runner has ended in any way; it is deleted later.
    void closed();

protected:
    // What start() and stop() do for the kind. halt() may raise the work's own events;
    // the reports they make are dropped.
    virtual void run() = 0;
    virtual void halt() = 0;

    // Reports; each is dropped once the runner is stopping or closed.
    void reportProgress(const JobProgress& progress);
    // What a stopping job keeps (the bytes on disk), told while it stops; never a state.
    void reportKept(qint64 bytes);
    void complete();
    void fail(const QString& reason);
    // The runner is still at work (not stopping, not closed).
    bool working() const { return started_ && !stopping_ && !closed_; }

private:
    void close();

    QString key_;
    bool started_ = false;
    bool stopping_ = false;
    bool closed_ = false;
};
