/*
 * Builds JSON-RPC 2.0 requests for aria2 methods and posts them through one QNetworkAccessManager,
 * wrapping each reply in an EngineCall that reports the answer. Without a valid address no request
 * goes out, but the call still answers asynchronously, with an unreadable answer carrying the
 * address's error text.
 */
#include "remote/RemoteEngine.h"

#include "remote/EngineCall.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

RemoteEngine::RemoteEngine(QObject* parent)
    : QObject(parent)
{
    // A redirect answer is not followed, so the body holding the token is posted only to the set
    // address.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

EngineCall* RemoteEngine::call(const QString& method, const QJsonArray& params)
{
    if (!isSet()) {
        // A default EngineAnswer has kind Unreadable.
        EngineAnswer none;
        none.message = address_.error;
        return new EngineCall(none, this);
    }
    // Ids count up per engine from 1 ("tw-1", "tw-2" and so on), and EngineCall reads the answer
    // under this id.
    const QString id = QStringLiteral("tw-%1").arg(nextId_++);
    QJsonArray all;
    // The token is sent as "token:" plus the token, as the first param, and only when one is set.
    if (!token_.isEmpty())
        all.append(QStringLiteral("token:") + token_);
    for (const QJsonValue& p : params)
        all.append(p);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                      {QStringLiteral("id"), id},
                                                      {QStringLiteral("method"), method},
                                                      {QStringLiteral("params"), all}})
                                .toJson(QJsonDocument::Compact);
    QNetworkRequest request(address_.callUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A transfer idle for 15 s is aborted, and EngineCall counts that as unreachable.
    request.setTransferTimeout(kCallTimeoutMs);
    QNetworkReply* reply = network_.post(request, body);
    return new EngineCall(reply, id, this);
}
