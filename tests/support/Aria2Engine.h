#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

// A real aria2c started by the test: JSON-RPC on 127.0.0.1 and a free port, its secret in a
// 0600 configuration file (never on its command line), its download folder in a temporary
// directory. stop() ends it as a user would (SIGTERM); start() again keeps port and folder.
class Aria2Engine {
public:
    explicit Aria2Engine(QByteArray secret);
    ~Aria2Engine();

    // Starts aria2c and waits until it answers; false when it did not.
    bool start();
    // Ends it and waits for its end.
    bool stop();

    QUrl rpcUrl() const;
    const QByteArray& secret() const { return secret_; }
    // The engine's download folder, with a trailing separator.
    QString folder() const;
    qint64 pid() const { return process_.processId(); }
    // What it wrote, for a failure message.
    QByteArray output() { return output_ += process_.readAll(); }

    // Calls `method` with the secret and waits for the answer: its result, or empty on an
    // error answer or no answer (the error goes to `error` when given).
    std::optional<QJsonValue> call(const QString& method, const QJsonArray& params, QString* error = nullptr);
    // aria2's state of a download ("active", "paused", ...); empty when it knows none by that id.
    QString state(const QString& gid);

private:
    QByteArray secret_;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    QProcess process_;
    QByteArray output_;
};
