#pragma once

#include "jobs/JobEntry.h"

#include <QString>

// The files the job commands work on.
namespace JobFiles {

// Path, a separator unless it ends in one, then Name: what Play and Location open.
QString fileOf(const JobEntry& row);

// Path followed directly by Name, as Convert Selected Item looks it up: a folder typed
// without its trailing separator finds nothing.
QString convertSourceOf(const JobEntry& row);

} // namespace JobFiles
