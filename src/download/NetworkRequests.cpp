/*
 * Builds the program's web requests and judges their replies. make and forFile set the headers and
 * attributes. redirectOf computes the next hop under the cookie and scheme rules, and endingOf
 * classifies a finished reply from that redirect, the short-body text and the network error. The
 * cookie origin rides on each request as a user attribute, so every hop of a chain is checked
 * against the job's first origin, not the previous hop.
 */
#include "download/NetworkRequests.h"

#include "download/ResumeRules.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace NetworkRequests {

namespace {

// Where a request keeps the origin its Cookie belongs to, for the redirects that follow.
constexpr auto CookieOriginAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 21);

bool isWebScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// An address as a reason shows it: without its query, and never a whole inline body.
QString shown(const QUrl& url)
{
    // RemoveQuery keeps query values out of messages; the 200-character cut stops a long inline
    // address from filling a reason.
    const QString text = url.toString(QUrl::RemoveQuery);
    return text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
}

} // namespace

QString refusal(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme test runs first, so a valid absolute address of another scheme is named by its
    // scheme: a file: address, which has no host, would otherwise be called invalid.
    if (url.isValid() && !url.isRelative() && !isWebScheme(scheme))
        return QStringLiteral("The address \"%1\" has the unsupported scheme \"%2\"").arg(shown(url), scheme);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a valid address").arg(shown(url));
    return {};
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // Default ports make an https address without a port equal to the same one with 443; schemes
    // and hosts compare case-insensitively.
    const auto port = [](const QUrl& url) { return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && port(a) == port(b);
}

JobHeaders headersFor(const QUrl& url, const JobHeaders& headers, const QUrl& cookieOrigin)
{
    JobHeaders sent = travellingHeaders(headers);
    // Only Cookie is removed here, so the other travelling headers still go to a foreign origin.
    if (!sameOrigin(url, cookieOrigin))
        sent.remove("Cookie");
    return sent;
}

QNetworkRequest make(const QUrl& url, const JobHeaders& headers, const QUrl& cookieOrigin)
{
    QNetworkRequest request(url);
    const JobHeaders sent = headersFor(url, headers, cookieOrigin);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // Kept on the request so redirectOf can judge later hops against the same origin.
    request.setAttribute(CookieOriginAttribute, cookieOrigin);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects come back as ordinary replies, leaving them to redirectOf.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The chain's remaining redirects travel on the request itself; redirectOf lowers the count by
    // one per hop.
    request.setMaximumRedirectsAllowed(MaxRedirects);
    return request;
}

QNetworkRequest forFile(const QUrl& url, const JobHeaders& headers)
{
    QNetworkRequest request = make(url, headers, url);
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

std::optional<Redirect> redirectOf(const QNetworkReply* reply)
{
    const int code = status(reply);
    const QByteArray location = reply->rawHeader("Location");
    // Any other status, or a redirect status without Location, is not a redirect and gives
    // nullopt.
    if ((code != 301 && code != 302 && code != 303 && code != 307 && code != 308) || location.isEmpty())
        return std::nullopt;
    const QUrl from = reply->url();
    // A relative Location resolves against the reply's own address, keeping its scheme and host.
    const QUrl to = from.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = to.scheme().toLower();
    QNetworkRequest next = reply->request();
    const int left = next.maximumRedirectsAllowed();
    // make starts at MaxRedirects (20), so after 20 hops left is 0 and a 21st redirect is refused.
    if (left <= 0)
        return Redirect{{}, QStringLiteral("Too many redirects")};
    if (const QString why = refusal(to); !why.isEmpty())
        return Redirect{{}, QStringLiteral("Redirected to an address that cannot be followed: %1").arg(why)};
    // This comes after refusal, so a target of another scheme reports that scheme rather than a
    // downgrade.
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http")
        return Redirect{{}, QStringLiteral("Redirected from https to http: %1").arg(to.toString(QUrl::RemoveQuery))};
    next.setUrl(to);
    next.setMaximumRedirectsAllowed(left - 1);
    // A browser would not send one host's cookie to another.
    const QVariant cookieOrigin = next.attribute(CookieOriginAttribute);
    // A request built without the attribute takes the current hop as its origin; to another origin
    // the Cookie header is cleared.
    if (!sameOrigin(cookieOrigin.isValid() ? cookieOrigin.toUrl() : from, to))
        next.setRawHeader("Cookie", {});
    return Redirect{next, {}};
}

Ending endingOf(const QNetworkReply* reply, const QString& shortBody)
{
    // Redirects are judged first, so a redirect reply is never taken for a short body or an error.
    if (const auto redirect = redirectOf(reply)) {
        if (!redirect->problem.isEmpty())
            return {Ending::Kind::Failure, {}, redirect->problem, false};
        return {Ending::Kind::Redirect, redirect->next, {}, false};
    }
    const QNetworkReply::NetworkError error = reply->error();
    // A body that fell short with no error, or with a remote close, counts as transient so the
    // transfer can resume; other errors go to ResumeRules.
    if (!shortBody.isEmpty() && (error == QNetworkReply::NoError || error == QNetworkReply::RemoteHostClosedError))
        return {Ending::Kind::Failure, {}, shortBody, true};
    if (error != QNetworkReply::NoError)
        return {Ending::Kind::Failure, {}, reply->errorString(), ResumeRules::isTransient(error)};
    // A default Ending is Kind::Whole.
    return {};
}

int status(const QNetworkReply* reply)
{
    // The attribute is empty before headers arrive, and toInt gives 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString statusText(const QNetworkReply* reply)
{
    return ResumeRules::statusReason(status(reply), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

void drop(QNetworkReply*& reply, QObject* receiver)
{
    if (!reply)
        return;
    QNetworkReply* dropped = reply;
    reply = nullptr;
    // Disconnected before the abort, so the abort's own signals do not reach the receiver.
    dropped->disconnect(receiver);
    dropped->abort();
    dropped->deleteLater();
}

QString encodingProblem(const QNetworkReply* reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return {};
    return QStringLiteral("The server sent the file encoded (Content-Encoding: %1) instead of as it is")
        .arg(QString::fromLatin1(encoding.left(40)).remove(QRegularExpression(QStringLiteral("[^a-z0-9 ,._-]"))));
}

} // namespace NetworkRequests
