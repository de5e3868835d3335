#pragma once

#include "jobs/JobEntry.h"

#include <QString>

// What every dialog gives a new row; row() fills the cells the same way for each kind: the
// shown size is also the size a restart goes back to.
struct NewJobRow {
    QString kind;
    QString name;
    QString sizeText;
    QString folder;
    QString url;
    QString originalName;
    QString convertType;
    JobParamsPtr params;

    JobEntry row() const;
};
