#pragma once

#include <QString>

// One job row: every cell is text. The play path is not shown; it travels with
// the row so that a queued or restarted stream job still streams.
struct JobEntry {
    QString Key;
    QString Name;
    QString Size;
    QString Completed;
    QString Status;
    QString Speed;
    QString Path;
    QString URL;
    QString OrignalName;
    QString ConvertType;
    QString ActionType;
    QString SizeSave;
    QString RtmpPlayPath;
};
