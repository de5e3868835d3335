#include "app/JobFiles.h"

#include "platform/ProgramFolder.h"

namespace JobFiles {

QString fileOf(const JobEntry& row)
{
    return ProgramFolder::withTrailingSeparator(row.Path) + row.Name;
}

QString convertSourceOf(const JobEntry& row)
{
    return row.Path + row.Name;
}

} // namespace JobFiles
