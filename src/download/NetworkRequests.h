#pragma once

#include "jobs/JobHeaders.h"

#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QObject;
class QUrl;

// What every request of a transfer or a size probe has in common, and the way a reply is let go.
namespace NetworkRequests {

// Always from the network, never cached, redirects followed unless they lead from https to
// http, and the body as the server holds it ("Accept-Encoding: identity"), so that sizes
// and offsets count bytes of the file. Of `headers` only the travelling ones go out.
QNetworkRequest forFile(const QUrl& url, const JobHeaders& headers = {});

// The HTTP status of a reply (0 before its headers), and "404 Not Found" for it.
int status(const QNetworkReply* reply);
QString statusText(const QNetworkReply* reply);

// Stops `reply` (when set) without any further report to `receiver`, and clears it.
void drop(QNetworkReply*& reply, QObject* receiver);

} // namespace NetworkRequests
