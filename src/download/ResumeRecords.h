#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What this program knows about the partial files its transfers wrote: the address, the
// validator and the total size of the body each one holds, so that a later transfer of the
// same address into the same file can ask only for the rest. Kept in memory for the run,
// like the job list; a partial file without a record is never continued.
namespace ResumeRecords {

struct Record {
    QString url;
    QByteArray validator; // for If-Range; empty when the server gave none
    qint64 total = -1;    // -1 when the server stated no size
};

void remember(const QString& partialPath, const Record& record);
std::optional<Record> find(const QString& partialPath);
void forget(const QString& partialPath);

} // namespace ResumeRecords
