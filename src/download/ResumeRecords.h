#pragma once

#include "download/PieceMap.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What this program knows about the partial files its transfers wrote: the address, the
// validator and the total size of the body each one holds, so that a later transfer of the
// same address into the same file can ask only for the rest, in this run or a later one.
// Each record is a small file beside its partial file ("<partial>.resume", readable by its
// owner only, since an address may carry a token, and replaced whole, never half written); it
// goes when the partial file does. A partial file without a record is never continued.
// A file fetched in pieces keeps its piece map there too: the spans still missing.
namespace ResumeRecords {

struct Record {
    QString url;
    QByteArray validator; // for If-Range; empty when the server gave none
    qint64 total = -1;    // -1 when the server stated no size
    // Fetched in pieces: the spans not yet in the partial file (which has holes there).
    // Empty for a file fetched from its start, which holds its first bytes only.
    std::vector<PieceMap::Span> missing = {};
    bool pieced = false;
};

QString pathOf(const QString& partialPath);
void remember(const QString& partialPath, const Record& record);
std::optional<Record> find(const QString& partialPath);
void forget(const QString& partialPath);

} // namespace ResumeRecords
