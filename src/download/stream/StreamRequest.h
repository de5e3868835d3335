#pragma once

#include "download/stream/HlsPlaylist.h"
#include "jobs/JobHeaders.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

// The page's request headers that travel with a stream item and go with every request of
// its job: playlists, manifests, keys and segments. The job's headers, with
// the job's rule for which of them go out (travellingHeaders).
using StreamHeaders = JobHeaders;

namespace StreamRequest {

// A request of a stream job (NetworkRequests::make): the headers, the Cookie only on the
// origin of `cookieOrigin` (the job's own first address), redirects left to the caller; a
// byte range becomes a Range header.
QNetworkRequest make(const QUrl& url, const StreamHeaders& headers, const QUrl& cookieOrigin,
                     const HlsByteRange& range = {});
// Why a finished reply failed: "HTTP <status> <reason>" when the server answered, else the
// network's error text; empty when it did not fail.
QString failureOf(QNetworkReply* reply);

} // namespace StreamRequest
