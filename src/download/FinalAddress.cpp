#include "download/FinalAddress.h"

#include "download/NetworkAccess.h"
#include "download/NetworkRequests.h"

#include <QNetworkReply>

FinalAddress::FinalAddress(QUrl url, JobHeaders headers, QObject* parent)
    : QObject(parent)
    , url_(std::move(url))
    , headers_(std::move(headers))
{
}

FinalAddress::~FinalAddress()
{
    NetworkRequests::drop(reply_, this);
}

void FinalAddress::start()
{
    if (const QString refused = NetworkRequests::refusal(url_); !refused.isEmpty()) {
        done_ = true;
        emit failed(refused);
        return;
    }
    ask(NetworkRequests::forFile(url_, headers_));
}

void FinalAddress::ask(const QNetworkRequest& request)
{
    NetworkAccess::program().get(request, this, [this](QNetworkReply* reply) {
        reply_ = reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, &FinalAddress::headersIn);
        connect(reply, &QNetworkReply::finished, this, &FinalAddress::ended);
    });
}

void FinalAddress::headersIn()
{
    if (done_ || !reply_ || NetworkRequests::status(reply_) == 0)
        return;
    const std::optional<NetworkRequests::Redirect> redirect = NetworkRequests::redirectOf(reply_);
    const QUrl answered = reply_->url();
    NetworkRequests::drop(reply_, this);
    if (!redirect) {
        done_ = true;
        emit found(answered);
    } else if (!redirect->problem.isEmpty()) {
        done_ = true;
        emit failed(redirect->problem);
    } else {
        ask(redirect->next);
    }
}

void FinalAddress::ended()
{
    // Headers that came with the end are read as any others; no headers at all is a failure.
    headersIn();
    if (done_ || !reply_)
        return;
    const QString reason = reply_->errorString();
    NetworkRequests::drop(reply_, this);
    done_ = true;
    emit failed(reason);
}
