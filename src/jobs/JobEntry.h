#pragma once

#include "jobs/JobStatus.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Request headers a job sends with every request of its own (Cookie, Referer, User-Agent,
// Origin). Kept in memory with the row only: never written to any file or shown.
using JobHeaders = QMap<QByteArray, QByteArray>;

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
};
