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

namespace {

// A value of the list in single quotes; a quote inside is written '\''.
QByteArray quoted(const QByteArray& value)
{
    QByteArray text = value;
    return '\'' + text.replace('\'', "'\\''") + '\'';
}

} // namespace

QByteArray concatList(const QUrl& url, const StreamHeaders& headers)
{
    QByteArray list = "ffconcat version 1.0\nfile " + quoted(url.toEncoded()) + '\n';
    const StreamHeaders sent = travellingHeaders(headers);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        const QByteArray& name = it.key();
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
            list += "option headers " + quoted("Cookie: " + it.value()) + '\n';
        else if (name.compare("Referer", Qt::CaseInsensitive) == 0)
            list += "option referer " + quoted(it.value()) + '\n';
        else if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            list += "option user_agent " + quoted(it.value()) + '\n';
    }
    return list;
}

QStringList concatInput(const QString& listPath)
{
    return {QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
            QStringLiteral("-protocol_whitelist"), QStringLiteral("file,http,https,tcp,tls,crypto"),
            QStringLiteral("-i"), listPath};
}

} // namespace StreamRequest
