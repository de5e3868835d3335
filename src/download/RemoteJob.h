#pragma once

#include "jobs/JobEntry.h"
#include "jobs/JobQueue.h"
#include "jobs/JobRunner.h"
#include "remote/EngineAnswer.h"

#include <QString>
#include <QTimer>
#include <QUrl>

class FinalAddress;
class RemoteEngine;

// What the new-download dialog collects for a job handed to the engine.
struct RemoteJobSetup {
    QString url;
    QString fileName;   // name "." extension, the name the engine saves under
    QString sizeText;
    QString engineText; // the engine's address, shown where a local job shows its folder
    JobHeaders headers;

    JobEntry row() const;
};

// The runner of a "Remote" row: the download lives in the aria2 engine under the row's own
// gid. The runner hands it over (aria2.addUri) unless the engine has it already: at the
// address the record's redirects lead to (found here, so the page's Cookie never follows a
// redirect elsewhere) and paused, to be resumed only while the runner is still at work. It
// resumes it when it was paused, and follows it (aria2.tellStatus) into the row as numbers.
// Stop pauses it there (stopHook); Delete removes it there (deleteHook); the program's end
// leaves it running there, and the row read back stopped at the next start pauses it. An
// engine that does not answer does not fail the job: the row waits for it, trying again
// after growing waits.
class RemoteJob : public JobRunner {
    Q_OBJECT
public:
    static inline const QString kKind = QStringLiteral("Remote");
    static constexpr int kPollMs = 500;
    static constexpr int kFirstWaitMs = 1000;
    static constexpr int kLongestWaitMs = 30000;

    RemoteJob(const JobEntry& row, RemoteEngine& engine, QObject* parent = nullptr);

    // The queue's factory for "Remote" rows; a row without its gid cannot run.
    static JobQueue::RunnerFactory factory(RemoteEngine& engine);
    // The queue's Stop hook for "Remote" rows: the download is paused on the engine.
    static JobQueue::StopHook stopHook(RemoteEngine& engine);
    // The queue's Delete hook for "Remote" rows: the download goes from the engine, and
    // its result from the engine's list; an engine away is asked again for a while.
    static JobQueue::DeleteHook deleteHook(RemoteEngine& engine);

protected:
    void run() override;
    void halt() override;

private:
    void look();
    void looked(const EngineAnswer& answer);
    void handOver();
    void add();
    void handedOver(const EngineAnswer& answer);
    void resume();
    void follow(const EngineStatus& status);
    void waitForEngine(const QString& reason);
    void lookLater(int ms);

    RemoteEngine& engine_;
    QString url_;
    QString fileName_;
    QString gid_;
    QUrl finalUrl_; // where the record's address leads, once found
    FinalAddress* finding_ = nullptr;
    JobHeaders headers_;
    QTimer next_;
    int waitMs_ = 0;
};
