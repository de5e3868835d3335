#include "download/stream/StreamRequest.h"

#include <QNetworkReply>


namespace StreamRequest {

QNetworkRequest make(const QUrl& url, const StreamHeaders& headers, const HlsByteRange& range)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const StreamHeaders sent = travellingHeaders(headers);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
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

QStringList ffmpegOptions(const StreamHeaders& headers)
{
    QStringList options;
    QByteArray lines;
    const StreamHeaders sent = travellingHeaders(headers);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (it.key().compare("User-Agent", Qt::CaseInsensitive) == 0)
            options << QStringLiteral("-user_agent") << QString::fromLatin1(it.value());
        else
            lines += it.key() + ": " + it.value() + "\r\n";
    }
    if (!lines.isEmpty())
        options << QStringLiteral("-headers") << QString::fromLatin1(lines);
    return options;
}

} // namespace StreamRequest
