/*
 * Wraps one network reply to the engine, or an answer known before anything was sent, and turns it
 * into a single answered() signal followed by deleteLater(). The reply's body is read by
 * EngineAnswer::read under the call's id. Only when that reading finds nothing usable and the
 * reply also carries a network error is the transport failure reported instead, sorted by
 * unreachable() into an unreachable or an unreadable answer.
 */
#include "remote/EngineCall.h"

#include <QNetworkReply>

namespace {

// The reply never came, or the connection broke: the engine may answer again later.
bool unreachable(QNetworkReply::NetworkError error)
{
    // The listed errors mean no answer got through. Any other error, such as most HTTP status
    // errors, counts as unreadable.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ServiceUnavailableError:
        return true;
    default:
        return false;
    }
}

} // namespace

EngineCall::EngineCall(QNetworkReply* reply, QString id, QObject* parent)
    : QObject(parent)
    , reply_(reply)
    , id_(std::move(id))
{
    // As a child of the call, the reply is deleted together with it when deleteLater() runs.
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::finished, this, &EngineCall::finished);
}

EngineCall::EngineCall(const EngineAnswer& ready, QObject* parent)
    : QObject(parent)
{
    // The signal is queued so that it fires after the constructor has returned and the caller has
    // connected. Emitting it here would reach no listener. The lambda holds its own copy of
    // `ready`.
    QMetaObject::invokeMethod(
        this,
        [this, ready] {
            emit answered(ready);
            deleteLater();
        },
        Qt::QueuedConnection);
}

void EngineCall::finished()
{
    // An answer the engine sent counts whatever the HTTP status (aria2 refuses with 400).
    EngineAnswer answer = EngineAnswer::read(reply_->readAll(), id_);
    // A body that reads as a result or as an engine error wins even when the reply carries an
    // error. For example, aria2 refusing with a 400 and a JSON error body stays EngineError.
    if (answer.kind == EngineAnswer::Kind::Unreadable && reply_->error() != QNetworkReply::NoError) {
        answer.kind = unreachable(reply_->error()) ? EngineAnswer::Kind::Unreachable : EngineAnswer::Kind::Unreadable;
        answer.message = QStringLiteral("No answer from the engine: ") + reply_->errorString();
    }
    emit answered(answer);
    deleteLater();
}
