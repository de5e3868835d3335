#include "download/CookieFile.h"

#include <QUrl>

#include <algorithm>
#include <optional>

namespace CookieFile {

namespace {

constexpr QByteArrayView kHttpOnly = "#HttpOnly_";

std::optional<bool> flag(const QByteArray& field)
{
    if (field.compare("TRUE", Qt::CaseInsensitive) == 0)
        return true;
    if (field.compare("FALSE", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A name or value that could end the pair or the header line is not sent at all.
bool fitsHeader(const QByteArray& text, bool name)
{
    return std::none_of(text.begin(), text.end(), [name](char c) {
        return isControl(c) || c == ';' || (name && (c == '=' || c == ' ' || c == ','));
    });
}

bool fitsDomain(const QByteArray& domain)
{
    return !domain.isEmpty() && std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':'
            || c == '[' || c == ']';
    });
}

std::optional<Cookie> cookieOf(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith(kHttpOnly))
        line.remove(0, kHttpOnly.size());
    else if (line.startsWith('#'))
        return std::nullopt;
    QList<QByteArray> fields = line.split('\t');
    // A cookie with an empty value may lose its last TAB on the way.
    if (fields.size() == 6)
        fields.append(QByteArray());
    if (fields.size() != 7)
        return std::nullopt;
    Cookie cookie;
    cookie.domain = fields[0].toLower();
    const std::optional<bool> subdomains = flag(fields[1]);
    const std::optional<bool> secure = flag(fields[3]);
    bool numeric = false;
    cookie.expires = fields[4].toLongLong(&numeric);
    if (!subdomains || !secure || !numeric || cookie.expires < 0)
        return std::nullopt;
    // An older form marks a cookie its subdomains share with a leading dot.
    cookie.subdomains = *subdomains || cookie.domain.startsWith('.');
    while (cookie.domain.startsWith('.'))
        cookie.domain.remove(0, 1);
    cookie.secure = *secure;
    cookie.path = fields[2].isEmpty() ? QByteArray("/") : fields[2];
    cookie.name = fields[5];
    cookie.value = fields[6];
    if (!fitsDomain(cookie.domain) || !cookie.path.startsWith('/') || !fitsHeader(cookie.path, false)
        || cookie.name.isEmpty() || !fitsHeader(cookie.name, true) || !fitsHeader(cookie.value, false))
        return std::nullopt;
    return cookie;
}

bool isAddressHost(const QByteArray& host)
{
    return host.contains(':')
        || std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool domainMatches(const Cookie& cookie, const QByteArray& host)
{
    if (host == cookie.domain)
        return true;
    return cookie.subdomains && !isAddressHost(host) && host.endsWith('.' + cookie.domain);
}

bool pathMatches(const QByteArray& cookiePath, const QByteArray& path)
{
    if (!path.startsWith(cookiePath))
        return false;
    return path.size() == cookiePath.size() || cookiePath.endsWith('/') || path.at(cookiePath.size()) == '/';
}

} // namespace

QList<Cookie> parse(QByteArrayView text)
{
    QList<Cookie> cookies;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (const QByteArray& line : lines) {
        std::optional<Cookie> cookie = cookieOf(line);
        if (!cookie)
            continue;
        const auto same = std::find_if(cookies.begin(), cookies.end(), [&cookie](const Cookie& kept) {
            return kept.domain == cookie->domain && kept.path == cookie->path && kept.name == cookie->name;
        });
        if (same != cookies.end())
            *same = std::move(*cookie);
        else
            cookies.append(std::move(*cookie));
    }
    return cookies;
}

QByteArray headerFor(const QList<Cookie>& cookies, const QUrl& url, qint64 now)
{
    const QString scheme = url.scheme().toLower();
    const bool https = scheme == QLatin1String("https");
    if (!https && scheme != QLatin1String("http"))
        return {};
    const QByteArray host = url.host(QUrl::FullyEncoded).toLower().toLatin1();
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (host.isEmpty())
        return {};
    QList<const Cookie*> sent;
    for (const Cookie& cookie : cookies) {
        if ((cookie.secure && !https) || (cookie.expires != 0 && cookie.expires <= now))
            continue;
        if (domainMatches(cookie, host) && pathMatches(cookie.path, path))
            sent.append(&cookie);
    }
    std::stable_sort(sent.begin(), sent.end(),
                     [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
    QByteArray header;
    for (const Cookie* cookie : sent) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie->name + '=' + cookie->value;
    }
    return header;
}

} // namespace CookieFile
