#include "jobs/NewJobRow.h"

JobEntry NewJobRow::row() const
{
    JobEntry row;
    row.Name = name;
    row.Size = sizeText;
    row.Path = folder;
    row.URL = url;
    row.OrignalName = originalName;
    row.ConvertType = convertType;
    row.ActionType = kind;
    row.SizeSave = sizeText;
    row.Params = params;
    return row;
}
