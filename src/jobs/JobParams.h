#pragma once

#include "jobs/JobHeaders.h"

#include <QJsonObject>
#include <QString>

#include <memory>

// What a job of one kind needs beyond its row's cells: a play path, request headers, a
// chosen quality... Each kind defines its own, beside its runner; the job list only carries
// it, and the kept job list stores it as toJson() under type().
class JobParams {
public:
    virtual ~JobParams() = default;

    // The name the kept job list files it under; each kind has its own.
    virtual QString type() const = 0;
    virtual QJsonObject toJson() const = 0;
    // The headers the job sends with its requests; none unless the kind has some.
    virtual JobHeaders requestHeaders() const { return {}; }
    // The job's file is made on another computer: there is nothing here to play or show.
    virtual bool fileElsewhere() const { return false; }
};

using JobParamsPtr = std::shared_ptr<const JobParams>;
