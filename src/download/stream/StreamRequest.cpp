#include "download/stream/StreamRequest.h"

#include "download/NetworkRequests.h"

#include <QNetworkReply>

namespace StreamRequest {

QNetworkRequest make(const QUrl& url, const StreamHeaders& headers, const QUrl& cookieOrigin, const HlsByteRange& range)
{
    QNetworkRequest request = NetworkRequests::make(url, headers, cookieOrigin);
    if (range.isSet())
        request.setRawHeader("Range", "bytes=" + QByteArray::number(range.offset) + '-'
                                          + QByteArray::number(range.offset + range.length - 1));
    return request;
}

QString failureOf(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status >= 300))
        return QStringLiteral("HTTP %1 %2")
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            .trimmed();
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
}

} // namespace StreamRequest
