#pragma once

#include "remote/EngineAddress.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class EngineCall;

// The aria2 engine the program hands jobs to, reached over JSON-RPC. The token goes in
// each call's body only, never in an address, a log or a command line.
class RemoteEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 15000;

    explicit RemoteEngine(QObject* parent = nullptr);

    void setAddress(const EngineAddress& address) { address_ = address; }
    void setToken(const QString& token) { token_ = token; }
    // An address was taken: calls can be made.
    bool isSet() const { return address_.isValid(); }

    // Posts aria2's `method` with `params` (the token goes first on its own). The answer
    // comes through the call's answered(); with no address set it is an unreadable one.
    EngineCall* call(const QString& method, const QJsonArray& params = {});

private:
    QNetworkAccessManager network_;
    EngineAddress address_ = EngineAddress::check({});
    QString token_;
    quint64 nextId_ = 1;
};
