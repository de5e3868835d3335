/*
 * Runs a real aria2c for tests and talks to it over JSON-RPC. The constructor picks a free
 * loopback port and writes the secret into an owner-only configuration file in a temporary folder.
 * start() launches aria2c with that file, port and download folder, then waits until it answers.
 * call() sends one request carrying the secret and blocks until the reply comes. stop() terminates
 * the process and waits, and port and folder stay the same for a later start().
 */
#include "support/Aria2Engine.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

Aria2Engine::Aria2Engine(QByteArray secret)
    : secret_(std::move(secret))
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Listening on port 0 lets the system choose a free port. The probe closes when it goes out of
    // scope, leaving port_ for aria2c, or 0 when listening failed.
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0))
        port_ = probe.serverPort();
    QDir().mkpath(dir_.filePath(QStringLiteral("downloads")));
    QFile conf(dir_.filePath(QStringLiteral("aria2.conf")));
    if (conf.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        conf.write("rpc-secret=" + secret_ + "\n");
}

Aria2Engine::~Aria2Engine()
{
    stop();
}

QString Aria2Engine::folder() const
{
    return dir_.filePath(QStringLiteral("downloads")) + QDir::separator();
}

QUrl Aria2Engine::rpcUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(port_));
}

bool Aria2Engine::start()
{
    // Port 0 means the constructor found no port, so aria2c is not started.
    if (!dir_.isValid() || port_ == 0)
        return false;
    process_.start(QStringLiteral("aria2c"),
                   {QStringLiteral("--conf-path=") + dir_.filePath(QStringLiteral("aria2.conf")),
                    QStringLiteral("--enable-rpc"), QStringLiteral("--rpc-listen-port=%1").arg(port_),
                    QStringLiteral("--rpc-listen-all=false"), QStringLiteral("--dir=") + folder(),
                    QStringLiteral("--console-log-level=warn"), QStringLiteral("--summary-interval=0")});
    if (!process_.waitForStarted(10000))
        return false;
    // Polls for up to 15 seconds until aria2.getVersion answers or the process exits; the final
    // state check turns an early exit into false.
    return QTest::qWaitFor([this] { return process_.state() != QProcess::Running || call(QStringLiteral("aria2.getVersion"), {}); },
                           15000)
        && process_.state() == QProcess::Running;
}

bool Aria2Engine::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return true;
    // Output is read before terminating and kept in output_, so it can still be reported after the
    // process is gone.
    output_ += process_.readAll();
    process_.terminate();
    // aria2 ends its downloads gracefully and keeps their control files before it goes.
    return process_.waitForFinished(20000);
}

std::optional<QJsonValue> Aria2Engine::call(const QString& method, const QJsonArray& params, QString* error)
{
    // aria2 takes the secret as a token: string placed before the method's own parameters.
    QJsonArray all{QString::fromUtf8("token:" + secret_)};
    for (const QJsonValue& p : params)
        all.append(p);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                      {QStringLiteral("id"), QStringLiteral("test")},
                                                      {QStringLiteral("method"), method},
                                                      {QStringLiteral("params"), all}})
                                .toJson(QJsonDocument::Compact);
    QNetworkAccessManager network;
    QNetworkRequest request(rpcUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The transfer timeout makes finished fire after five seconds without an answer, so the event
    // loop below ends.
    request.setTransferTimeout(5000);
    QNetworkReply* reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // An empty or non-JSON reply parses as an empty object, which has no result and gives nullopt
    // with an empty error message.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    if (answer.contains(QStringLiteral("result")))
        return answer.value(QStringLiteral("result"));
    if (error)
        *error = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    return std::nullopt;
}

QString Aria2Engine::state(const QString& gid)
{
    // The second parameter limits the answer to the status key.
    const std::optional<QJsonValue> status = call(QStringLiteral("aria2.tellStatus"), {gid, QJsonArray{QStringLiteral("status")}});
    return status ? status->toObject().value(QStringLiteral("status")).toString() : QString();
}
