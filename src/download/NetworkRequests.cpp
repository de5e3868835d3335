#include "download/NetworkRequests.h"

#include "download/ResumeRules.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace NetworkRequests {

QNetworkRequest forFile(const QUrl& url, const JobHeaders& headers)
{
    QNetworkRequest request(url);
    const JobHeaders sent = travellingHeaders(headers);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

int status(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString statusText(const QNetworkReply* reply)
{
    return ResumeRules::statusReason(status(reply), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

void drop(QNetworkReply*& reply, QObject* receiver)
{
    if (!reply)
        return;
    QNetworkReply* dropped = reply;
    reply = nullptr;
    dropped->disconnect(receiver);
    dropped->abort();
    dropped->deleteLater();
}

} // namespace NetworkRequests
