#include "download/ResumeRecords.h"

#include <QHash>

namespace {

QHash<QString, ResumeRecords::Record>& records()
{
    static QHash<QString, ResumeRecords::Record> all;
    return all;
}

} // namespace

namespace ResumeRecords {

void remember(const QString& partialPath, const Record& record)
{
    records().insert(partialPath, record);
}

std::optional<Record> find(const QString& partialPath)
{
    const auto it = records().constFind(partialPath);
    if (it == records().cend())
        return std::nullopt;
    return *it;
}

void forget(const QString& partialPath)
{
    records().remove(partialPath);
}

} // namespace ResumeRecords
