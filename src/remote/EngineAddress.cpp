#include "remote/EngineAddress.h"

EngineAddress EngineAddress::check(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {{}, QStringLiteral("No engine address is set")};
    QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return {{}, QStringLiteral("\"%1\" is not an address").arg(trimmed)};
    if (scheme == QLatin1String("ws"))
        url.setScheme(QStringLiteral("http"));
    else if (scheme == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {{}, QStringLiteral("The engine address must start with http://, https://, ws:// or wss://")};
    // A user name or password in the address would travel with every call; the token does that job.
    if (!url.userInfo().isEmpty())
        return {{}, QStringLiteral("The engine address must not hold a user name or password; set the token instead")};
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/jsonrpc"));
    url.setFragment({});
    return {url, {}};
}
