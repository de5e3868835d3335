#pragma once

#include "jobs/JobRunner.h"

// A runner that only records what the queue asks of it; the test ends it.
class FakeRunner : public JobRunner {
public:
    using JobRunner::JobRunner;

    void finish() { complete(); }
    void breakDown(const QString& reason) { fail(reason); }
    void report(const JobStatus& status) { reportProgress(JobProgress{status}); }
    void report(const JobProgress& progress) { reportProgress(progress); }

    JobStatus startsAs = JobStatus::Kind::Connecting;
    JobStatus startStatus() const override { return startsAs; }
    bool converting = false;
    bool isConverting() const override { return converting; }
    int runs = 0;
    int halts = 0;

protected:
    void run() override { ++runs; }
    void halt() override { ++halts; }
};
