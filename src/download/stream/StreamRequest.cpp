#include "download/stream/StreamRequest.h"

#include <QNetworkReply>

#include <array>

namespace {

constexpr std::array<const char*, 4> Travelling = {"Cookie", "Referer", "User-Agent", "Origin"};

bool isTravelling(const QByteArray& name)
{
    for (const char* t : Travelling) {
        if (name.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace StreamRequest {

StreamHeaders cleaned(const StreamHeaders& headers)
{
    StreamHeaders kept;
    for (const auto& [name, value] : headers) {
        if (isTravelling(name) && !value.contains('\r') && !value.contains('\n') && !value.isEmpty())
            kept.append({name, value});
    }
    return kept;
}

QNetworkRequest make(const QUrl& url, const StreamHeaders& headers, const HlsByteRange& range)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : cleaned(headers))
        request.setRawHeader(name, value);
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
    for (const auto& [name, value] : cleaned(headers)) {
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            options << QStringLiteral("-user_agent") << QString::fromLatin1(value);
        else
            lines += name + ": " + value + "\r\n";
    }
    if (!lines.isEmpty())
        options << QStringLiteral("-headers") << QString::fromLatin1(lines);
    return options;
}

} // namespace StreamRequest
