#pragma once

#include "jobs/JobHeaders.h"
#include "jobs/JobStatus.h"

#include <QString>

// One job row. The cells are text except the state, whose text is made when the row is
// drawn. The play path and the request headers are not shown; they travel with the row so
// that a queued or restarted job still streams with them.
struct JobEntry {
    QString Key;
    QString Name;
    QString Size;
    QString Completed;
    JobStatus Status;
    QString Speed;
    QString Path;
    QString URL;
    QString OrignalName;
    QString ConvertType;
    QString ActionType; // the job's kind: "Download", "Convert", ...
    QString SizeSave;
    QString RtmpPlayPath;
    JobHeaders RequestHeaders;
    QString Quality; // a stream's chosen quality label; empty: the highest; never shown
};
