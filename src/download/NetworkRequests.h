#pragma once

#include "jobs/JobHeaders.h"

#include <QNetworkRequest>
#include <QString>

#include <optional>

class QNetworkReply;
class QObject;
class QUrl;

// The rules every request of the program to the web keeps (probes, transfers, playlists,
// segments, keys, redirects): which addresses are fetched, where the page's Cookie goes,
// how redirects are followed; and the way a reply is let go.
namespace NetworkRequests {

// Everything the web names is hostile: only http and https addresses are fetched, never a
// local file, inline data or any other scheme. Why `url` is not fetched; empty when it is.
QString refusal(const QUrl& url);

// Whether two addresses have one origin: scheme, host and port (the scheme's own when none).
bool sameOrigin(const QUrl& a, const QUrl& b);

// The travelling ones of `headers` (travellingHeaders) that go to `url`: the page's Cookie
// only when `url` is of `cookieOrigin`, the origin of the job's own first address.
JobHeaders headersFor(const QUrl& url, const JobHeaders& headers, const QUrl& cookieOrigin);

// A request that never comes from the cache and carries the travelling ones of `headers`
// (travellingHeaders). The page's Cookie goes only to the origin of the job's own first
// address (`cookieOrigin`, the one the record named): to any other origin the other
// headers go without it. Its redirects are left to the caller (redirectOf), which keeps
// the same rule along the chain.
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

// How a finished reply of a transfer ended: a redirect to follow, a failure (a retry may
// mend it when transient), or a whole body. `shortBody` says how the body fell short of
// what was asked (empty when it did not); a close before its end is a transient failure.
struct Ending {
    enum class Kind { Whole, Redirect, Failure };
    Kind kind = Kind::Whole;
    QNetworkRequest next; // Redirect
    QString reason;       // Failure
    bool transient = false;
};
Ending endingOf(const QNetworkReply* reply, const QString& shortBody);

// Why the body of `reply` is not the file: a Content-Encoding other than identity, which
// the server sent although forFile asked for the body as it is. Those bytes are not the
// file, and their sizes and offsets are not the file's. Empty when the body is the file.
QString encodingProblem(const QNetworkReply* reply);

// The HTTP status of a reply (0 before its headers), and "404 Not Found" for it.
int status(const QNetworkReply* reply);
QString statusText(const QNetworkReply* reply);

// Stops `reply` (when set) without any further report to `receiver`, and clears it.
void drop(QNetworkReply*& reply, QObject* receiver);

} // namespace NetworkRequests
