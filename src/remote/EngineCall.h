#pragma once

#include "remote/EngineAnswer.h"

#include <QObject>

class QNetworkReply;

// One call in flight to the engine. It raises answered() once and then goes (deleteLater);
// whoever listens connects with a context object of its own, so a runner that ended hears
// nothing of the calls it left behind (a pause sent on Stop still reaches the engine).
class EngineCall : public QObject {
    Q_OBJECT
public:
    EngineCall(QNetworkReply* reply, QString id, QObject* parent);
    // A call answered before it went out (no engine set): the answer still comes later,
    // as any other, so callers connect first.
    EngineCall(const EngineAnswer& ready, QObject* parent);

signals:
    void answered(const EngineAnswer& answer);

private:
    void finished();

    QNetworkReply* reply_ = nullptr;
    QString id_;
};
