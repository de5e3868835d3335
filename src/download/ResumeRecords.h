#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What this program knows about the partial files its transfers wrote: the address, the
// validator and the total size of the body each one holds, so that a later transfer of the
// same address into the same file can ask only for the rest, in this run or a later one.
// Each record is a small file beside its partial file ("<partial>.resume", readable by its
// owner only, since an address may carry a token); it goes when the partial file does. A
// partial file without a record is never continued.
namespace ResumeRecords {

struct Record {
    QString url;
    QByteArray validator; // for If-Range; empty when the server gave none
    qint64 total = -1;    // -1 when the server stated no size
};

QString pathOf(const QString& partialPath);
void remember(const QString& partialPath, const Record& record);
std::optional<Record> find(const QString& partialPath);
void forget(const QString& partialPath);

} // namespace ResumeRecords
