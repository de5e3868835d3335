#include "download/OwnNetworkAccess.h"

#include "download/DownloaderIII.h"

#include <QHash>
#include <QNetworkRequest>

namespace {

struct Notes {
    QHash<QString, std::uint32_t> asked; // address -> tick of the last request
    std::function<std::uint32_t()> clock;
    std::uint32_t lastSweep = 0;
};

Notes& notes()
{
    static Notes n;
    return n;
}

std::uint32_t now()
{
    const Notes& n = notes();
    return n.clock ? n.clock() : DownloaderIII::TickCount();
}

// One spelling per address: the capture writes "http://host:80/a" where a request may say
// "http://HOST/a".
QString keyOf(const QUrl& url)
{
    QUrl u = url.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::NormalizePathSegments);
    u.setHost(u.host().toLower());
    const QString scheme = u.scheme().toLower();
    if ((scheme == QLatin1String("http") && u.port() == 80) || (scheme == QLatin1String("https") && u.port() == 443))
        u.setPort(-1);
    return u.toString(QUrl::FullyEncoded);
}

bool fresh(std::uint32_t asked, std::uint32_t at)
{
    return std::uint32_t(at - asked) <= OwnNetworkAccess::KeepMilliseconds;
}

} // namespace

OwnNetworkAccess::OwnNetworkAccess(QObject* parent)
    : QNetworkAccessManager(parent)
{
}

void OwnNetworkAccess::Note(const QUrl& url)
{
    Notes& n = notes();
    const std::uint32_t at = now();
    if (!fresh(n.lastSweep, at)) {
        n.lastSweep = at;
        n.asked.removeIf([at](const auto& entry) { return !fresh(entry.value(), at); });
    }
    n.asked.insert(keyOf(url), at);
}

bool OwnNetworkAccess::AskedLately(const QUrl& url)
{
    const Notes& n = notes();
    const auto found = n.asked.constFind(keyOf(url));
    return found != n.asked.cend() && fresh(found.value(), now());
}

void OwnNetworkAccess::SetClock(std::function<std::uint32_t()> clock)
{
    Notes& n = notes();
    n.clock = std::move(clock);
    n.asked.clear();
    n.lastSweep = now();
}

QNetworkReply* OwnNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    Note(request.url());
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
