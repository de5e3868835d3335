#pragma once

#include "jobs/JobParams.h"
#include "jobs/JobProgress.h"
#include "jobs/JobStatus.h"

#include <QString>

// One job row. The state and the figures are numbers whose texts are made when the row is
// drawn; the other cells are text. The kind's own parameters (a play path, request headers)
// are never shown; they travel with the row so that a queued or restarted job still has them.
struct JobEntry {
    QString Key;
    QString Name;
    QString Size;                // as shown when the row was added ("12.34MB", "unknown", ...)
    qint64 SizeBytes = -1;       // the complete file's length, shown in place of Size once known
    qint64 CompletedBytes = -1;  // -1: nothing reported yet
    JobStatus Status;
    qint32 Rate = JobProgress::kRateUnreported; // bytes per millisecond, or kIdle
    QString Path;
    QString URL;
    QString OrignalName;
    QString ConvertType;
    QString ActionType; // the job's kind: "Download", "Convert", ...
    QString SizeSave;
    JobParamsPtr Params; // null for a kind that needs nothing more

    // The kind's parameters when they are of type P; null otherwise.
    template <class P>
    const P* params() const
    {
        return dynamic_cast<const P*>(Params.get());
    }
    JobHeaders requestHeaders() const { return Params ? Params->requestHeaders() : JobHeaders(); }
};
