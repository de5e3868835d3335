/*
 * Adapts the monitor's content-type list and socket registry to UrlContentTypes, converting
 * std::string to QString; addresses pass through Latin-1, one byte per character.
 */
#include "download/MonitorContentTypes.h"

#include "monitor/ContentTypes.h"
#include "monitor/MhSocketManager.h"

MonitorContentTypes::MonitorContentTypes(const ContentTypes& types, MhSocketManager& sockets)
    : m_types(types)
    , m_sockets(sockets)
{
}

QStringList MonitorContentTypes::RegularSuffixes() const
{
    QStringList suffixes;
    for (const std::string& suffix : m_types.Suffixes())
        suffixes.append(QString::fromStdString(suffix));
    return suffixes;
}

QString MonitorContentTypes::ExtensionOfUrlType(const QString& url) const
{
    // An empty type from the socket registry means none is known; the result is then an empty
    // QString, and the type list is not asked.
    const std::string type = m_sockets.TypeOfUrl(url.toLatin1().toStdString());
    return type.empty() ? QString() : QString::fromStdString(m_types.ExtensionOf(type));
}

void MonitorContentTypes::ForgetUrl(const QString& url)
{
    m_sockets.ForgetUrl(url.toLatin1().toStdString());
}
