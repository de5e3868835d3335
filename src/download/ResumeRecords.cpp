#include "download/ResumeRecords.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace ResumeRecords {

QString pathOf(const QString& partialPath)
{
    return partialPath + QStringLiteral(".resume");
}

void remember(const QString& partialPath, const Record& record)
{
    const QJsonObject json{{QStringLiteral("url"), record.url},
                           {QStringLiteral("validator"), QString::fromLatin1(record.validator)},
                           {QStringLiteral("total"), record.total}};
    QFile file(pathOf(partialPath));
    // Without a record the partial file is only not continued: a failed write costs a resume.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

std::optional<Record> find(const QString& partialPath)
{
    QFile file(pathOf(partialPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QString url = json.value(QStringLiteral("url")).toString();
    if (url.isEmpty())
        return std::nullopt;
    return Record{url, json.value(QStringLiteral("validator")).toString().toLatin1(),
                  json.value(QStringLiteral("total")).toInteger(-1)};
}

void forget(const QString& partialPath)
{
    QFile::remove(pathOf(partialPath));
}

} // namespace ResumeRecords
