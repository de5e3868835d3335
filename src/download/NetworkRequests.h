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

// Always from the network, never cached, and the body as the server holds it
// ("Accept-Encoding: identity"), so that sizes and offsets count bytes of the file. Of
// `headers` only the travelling ones go out. Redirects are left to the caller (redirectOf).
QNetworkRequest forFile(const QUrl& url, const JobHeaders& headers = {});

// Sets the travelling ones of `headers` (travellingHeaders) on `request`.
void setTravellingHeaders(QNetworkRequest& request, const JobHeaders& headers);

// Redirects are followed by our own code, not by the network layer, which would send the
// page's Cookie to whatever host a redirect names.
constexpr int MaxRedirects = 20;
// Leaves redirects of `request` to the caller, at most MaxRedirects in a chain.
void followRedirectsByHand(QNetworkRequest& request);
struct Redirect {
    QNetworkRequest next; // when problem is empty
    QString problem;      // why it is not followed
};
// For a reply whose answer is a redirect (301, 302, 303, 307, 308 with a Location): the
// request it was made with, at the new address, without its Cookie once the address is of
// another origin (scheme, host and port; the other headers stay). Not followed: https to
// http, an address that is not http or https, more than MaxRedirects in a chain. Empty for
// any other reply.
std::optional<Redirect> redirectOf(const QNetworkReply* reply);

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
