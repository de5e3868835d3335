#include "ManifestTemplates.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace {

void addCallers(std::vector<std::string>& callers, std::string_view manifestTemplate, const char* key)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(manifestTemplate.data(), qsizetype(manifestTemplate.size())));
    for (const QJsonValue& caller : document.object().value(QLatin1StringView(key)).toArray())
        callers.push_back(caller.toString().toStdString());
}

} // namespace

namespace ManifestTemplates {

std::string Fill(std::string_view manifestTemplate, std::string_view hostPath)
{
    // A JSON string of the path, without its quotes.
    const QJsonArray one{QString::fromUtf8(hostPath.data(), qsizetype(hostPath.size()))};
    const QByteArray quoted = QJsonDocument(one).toJson(QJsonDocument::Compact);
    const std::string escaped(quoted.constData() + 2, std::size_t(quoted.size() - 4));
    std::string manifest(manifestTemplate);
    for (auto at = manifest.find(PathPlaceholder); at != std::string::npos;
         at = manifest.find(PathPlaceholder, at + escaped.size()))
        manifest.replace(at, PathPlaceholder.size(), escaped);
    return manifest;
}

std::vector<std::string> AllowedCallers()
{
    std::vector<std::string> callers;
    addCallers(callers, Chromium, "allowed_origins");
    addCallers(callers, Firefox, "allowed_extensions");
    return callers;
}

} // namespace ManifestTemplates
