/*
 * Keeps each partial file's resume record as compact JSON in "<partial>.resume". remember writes
 * the url, the validator, the total and, for a pieced file, the missing spans as [from, to] pairs.
 * find reads them back, counting a record without a url as none, and forget deletes the record.
 */
#include "download/ResumeRecords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace ResumeRecords {

QString pathOf(const QString& partialPath)
{
    return partialPath + QStringLiteral(".resume");
}

void remember(const QString& partialPath, const Record& record)
{
    QJsonObject json{{QStringLiteral("url"), record.url},
                     {QStringLiteral("validator"), QString::fromLatin1(record.validator)},
                     {QStringLiteral("total"), record.total}};
    // Only a pieced record writes "missing", and find sets pieced from its presence; a pieced file
    // with nothing missing therefore keeps an empty array.
    if (record.pieced) {
        QJsonArray spans;
        for (const PieceMap::Span& s : record.missing)
            spans.append(QJsonArray{s.from, s.to});
        json.insert(QStringLiteral("missing"), spans);
    }
    // Replaced whole: a half-written map would claim bytes the partial file lacks.
    QSaveFile file(pathOf(partialPath));
    // Without a record the partial file is only not continued: a failed write costs a resume.
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
        // Only a commit that succeeds replaces the old record.
        file.commit();
    }
}

std::optional<Record> find(const QString& partialPath)
{
    QFile file(pathOf(partialPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 64 KiB is read; a longer or malformed record parses to an empty object, whose empty
    // url makes the result none.
    const QJsonObject json = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QString url = json.value(QStringLiteral("url")).toString();
    if (url.isEmpty())
        return std::nullopt;
    Record record{url, json.value(QStringLiteral("validator")).toString().toLatin1(),
                  json.value(QStringLiteral("total")).toInteger(-1), {}, false};
    const QJsonValue missing = json.value(QStringLiteral("missing"));
    if (missing.isArray()) {
        record.pieced = true;
        for (const QJsonValue& span : missing.toArray()) {
            const QJsonArray pair = span.toArray();
            // An element missing from a pair reads as -1; the pairs are not checked here.
            record.missing.push_back({pair.at(0).toInteger(-1), pair.at(1).toInteger(-1)});
        }
    }
    return record;
}

void forget(const QString& partialPath)
{
    QFile::remove(pathOf(partialPath));
}

} // namespace ResumeRecords
