#pragma once

#include "jobs/JobHeaders.h"

#include <QNetworkRequest>
#include <QString>

#include <optional>

class QNetworkReply;
class QObject;
class QUrl;

// What every request of a transfer or a size probe has in common, and the way a reply is let go.
namespace NetworkRequests {

// Everything the web names is hostile: only http and https addresses are fetched, never a
// local file, inline data or any other scheme. Why `url` is not fetched; empty when it is.
QString refusal(const QUrl& url);

// The page's Cookie goes only to the origin (scheme, host and port) of the job's own first
// address, the one the record named; every other origin gets the other headers without it.
bool sameOrigin(const QUrl& a, const QUrl& b);

// A request that never comes from the cache, carries the travelling ones of `headers`
// (travellingHeaders) with the Cookie only when `url` is of `cookieOrigin`, and leaves its
// redirects to the caller (redirectOf), which keeps the same rule along the chain.
QNetworkRequest make(const QUrl& url, const JobHeaders& headers, const QUrl& cookieOrigin);

// As make, for a file whose first address is `url`: not cached either, and the body as
// the server holds it ("Accept-Encoding: identity"), so that sizes and offsets count
// bytes of the file.
QNetworkRequest forFile(const QUrl& url, const JobHeaders& headers = {});

// Redirects are followed by our own code, not by the network layer, which would send the
// page's Cookie to whatever host a redirect names; at most MaxRedirects in a chain.
constexpr int MaxRedirects = 20;
struct Redirect {
    QNetworkRequest next; // when problem is empty
    QString problem;      // why it is not followed
};
// For a reply whose answer is a redirect (301, 302, 303, 307, 308 with a Location): the
// request it was made with, at the new address, with the Cookie only when that address is
// of the request's cookie origin (the other headers stay). Not followed: https to http, an
// address refused by `refusal`, more than MaxRedirects in a chain. Empty for any other
// reply.
std::optional<Redirect> redirectOf(const QNetworkReply* reply);

// The HTTP status of a reply (0 before its headers), and "404 Not Found" for it.
int status(const QNetworkReply* reply);
QString statusText(const QNetworkReply* reply);

// Stops `reply` (when set) without any further report to `receiver`, and clears it.
void drop(QNetworkReply*& reply, QObject* receiver);

} // namespace NetworkRequests
