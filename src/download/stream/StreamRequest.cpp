#include "download/stream/StreamRequest.h"

#include "download/NetworkRequests.h"

#include <QNetworkReply>

namespace StreamRequest {

QNetworkRequest make(const QUrl& url, const StreamHeaders& headers, const HlsByteRange& range)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    NetworkRequests::followRedirectsByHand(request);
    NetworkRequests::setTravellingHeaders(request, headers);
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
