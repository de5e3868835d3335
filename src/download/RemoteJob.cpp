#include "download/RemoteJob.h"

#include "download/FinalAddress.h"
#include "download/NetworkRequests.h"
#include "download/RemoteParams.h"
#include "jobs/NewJobRow.h"
#include "platform/WebName.h"
#include "remote/EngineCall.h"
#include "remote/RemoteEngine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

// aria2's code for an id it does not know (a restarted engine without a kept session).
bool unknownDownload(const EngineAnswer& answer)
{
    return answer.kind == EngineAnswer::Kind::EngineError && answer.message.contains(QLatin1String("is not found"));
}

constexpr int kRemovalTries = 20;
constexpr int kRemovalWaitMs = 250;

// aria2 lets a result go only once the removed download has stopped, a moment after remove.
void dropResult(RemoteEngine& engine, const QString& gid, int triesLeft)
{
    EngineCall* call = engine.call(QStringLiteral("aria2.removeDownloadResult"), {gid});
    QObject::connect(call, &EngineCall::answered, &engine, [&engine, gid, triesLeft](const EngineAnswer& answer) {
        if (answer.kind == EngineAnswer::Kind::Result || unknownDownload(answer) || triesLeft <= 1)
            return;
        QTimer::singleShot(kRemovalWaitMs, &engine, [&engine, gid, triesLeft] { dropResult(engine, gid, triesLeft - 1); });
    });
}

// The row is gone at once; an engine that does not answer is asked again in the background
// after growing waits, for about a minute, so a short outage does not leave the download
// running there.
void removeFromEngine(RemoteEngine& engine, const QString& gid, int waitMs)
{
    EngineCall* call = engine.call(QStringLiteral("aria2.remove"), {gid});
    QObject::connect(call, &EngineCall::answered, &engine, [&engine, gid, waitMs](const EngineAnswer& answer) {
        if (answer.kind != EngineAnswer::Kind::Unreachable) {
            dropResult(engine, gid, kRemovalTries);
            return;
        }
        if (waitMs > 2 * RemoteJob::kLongestWaitMs) {
            qWarning("The download %s could not be removed from the engine: %s", qPrintable(gid),
                     qPrintable(answer.reason()));
            return;
        }
        QTimer::singleShot(waitMs, &engine, [&engine, gid, waitMs] { removeFromEngine(engine, gid, waitMs * 2); });
    });
}

} // namespace

JobEntry RemoteJobSetup::row() const
{
    const auto params = std::make_shared<RemoteParams>(RemoteParams::newGid(), headers);
    // The Path cell names the engine, so a remote row never reads as a folder here.
    const QString where = QStringLiteral("Remote engine: ") + engineText;
    return NewJobRow{RemoteJob::kKind, fileName, sizeText, where, url, fileName, QString(), params}.row();
}

RemoteJob::RemoteJob(const JobEntry& row, RemoteEngine& engine, QObject* parent)
    : JobRunner(row.Key, parent)
    , engine_(engine)
    , url_(row.URL)
    , fileName_(WebName::fileName(row.OrignalName))
    , headers_(row.requestHeaders())
{
    if (const auto* params = row.params<RemoteParams>())
        gid_ = params->gid();
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, &RemoteJob::look);
}

JobQueue::RunnerFactory RemoteJob::factory(RemoteEngine& engine)
{
    return [&engine](const JobEntry& row) -> JobRunner* {
        if (!row.params<RemoteParams>())
            return nullptr;
        return new RemoteJob(row, engine);
    };
}

JobQueue::StopHook RemoteJob::stopHook(RemoteEngine& engine)
{
    return [&engine](const JobEntry& row) {
        // The engine keeps the download paused; Start resumes it there.
        if (const auto* params = row.params<RemoteParams>())
            engine.call(QStringLiteral("aria2.pause"), {params->gid()});
    };
}

JobQueue::DeleteHook RemoteJob::deleteHook(RemoteEngine& engine)
{
    return [&engine](const JobEntry& row) {
        const auto* params = row.params<RemoteParams>();
        if (!params)
            return;
        removeFromEngine(engine, params->gid(), RemoteJob::kFirstWaitMs);
    };
}

void RemoteJob::run()
{
    const QString refused = NetworkRequests::refusal(QUrl(url_));
    if (!refused.isEmpty()) {
        fail(refused);
        return;
    }
    look();
}

void RemoteJob::halt()
{
    next_.stop();
    if (finding_) {
        finding_->disconnect(this);
        finding_->deleteLater();
        finding_ = nullptr;
    }
}

void RemoteJob::look()
{
    EngineCall* call = engine_.call(QStringLiteral("aria2.tellStatus"),
                                    {gid_, QJsonArray{QStringLiteral("status"), QStringLiteral("totalLength"),
                                                      QStringLiteral("completedLength"),
                                                      QStringLiteral("downloadSpeed"), QStringLiteral("errorCode"),
                                                      QStringLiteral("errorMessage")}});
    connect(call, &EngineCall::answered, this, &RemoteJob::looked);
}

void RemoteJob::looked(const EngineAnswer& answer)
{
    if (!working())
        return;
    if (answer.kind == EngineAnswer::Kind::Unreachable) {
        waitForEngine(answer.reason());
        return;
    }
    waitMs_ = 0;
    if (unknownDownload(answer)) {
        // New, or lost by an engine that restarted: handed over under the same id, and
        // aria2 continues from what its folder holds of the file.
        handOver();
        return;
    }
    if (answer.kind != EngineAnswer::Kind::Result) {
        fail(answer.reason());
        return;
    }
    const std::optional<EngineStatus> status = EngineStatus::read(answer.result);
    if (!status) {
        fail(QStringLiteral("The engine's answer is unreadable: not the state of a download"));
        return;
    }
    follow(*status);
}

void RemoteJob::follow(const EngineStatus& status)
{
    switch (status.state) {
    case EngineStatus::State::Complete:
        reportProgress(JobProgress::completeFile(status.completedLength));
        complete();
        return;
    case EngineStatus::State::Error:
        fail(status.failureReason());
        return;
    case EngineStatus::State::Removed:
        fail(QStringLiteral("The download was removed from the engine"));
        return;
    case EngineStatus::State::Paused:
        // A running row means the user wants it to run (a Stop just before may still
        // have been on its way).
        resume();
        return;
    case EngineStatus::State::Active:
    case EngineStatus::State::Waiting:
        break;
    }
    const qint64 rate = status.state == EngineStatus::State::Active ? status.downloadSpeed / 1000 : 0;
    reportProgress(JobProgress::transfer(status.completedLength, status.totalLength,
                                         qint32(std::min<qint64>(rate, std::numeric_limits<qint32>::max()))));
    lookLater(kPollMs);
}

void RemoteJob::resume()
{
    EngineCall* call = engine_.call(QStringLiteral("aria2.unpause"), {gid_});
    connect(call, &EngineCall::answered, this, [this](const EngineAnswer& answer) {
        if (answer.kind == EngineAnswer::Kind::Unreachable)
            waitForEngine(answer.reason());
        else
            // A download still on its way into pause cannot be resumed yet: asked again.
            lookLater(answer.failed() ? kPollMs : 0);
    });
}

void RemoteJob::handOver()
{
    if (finalUrl_.isValid()) {
        add();
        return;
    }
    // aria2 follows redirects itself, and its headers go along to any host: the chain is
    // followed here, and aria2 gets the address it ends at.
    finding_ = new FinalAddress(QUrl(url_), headers_, this);
    connect(finding_, &FinalAddress::found, this, [this](const QUrl& address) {
        finding_->deleteLater();
        finding_ = nullptr;
        finalUrl_ = address;
        add();
    });
    connect(finding_, &FinalAddress::failed, this, [this](const QString& reason) {
        finding_->deleteLater();
        finding_ = nullptr;
        fail(reason);
    });
    finding_->start();
}

void RemoteJob::add()
{
    // Added paused, and resumed only by a runner still at work: a Stop pressed while the
    // add is on its way leaves nothing running there.
    QJsonObject options{{QStringLiteral("gid"), gid_}, {QStringLiteral("out"), fileName_},
                        {QStringLiteral("pause"), QStringLiteral("true")}};
    // The Cookie goes only when the chain ended at the record's own origin.
    const JobHeaders sent = NetworkRequests::headersFor(finalUrl_, headers_, QUrl(url_));
    QJsonArray headerLines;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        headerLines.append(QString::fromUtf8(it.key() + ": " + it.value()));
    if (!headerLines.isEmpty())
        options.insert(QStringLiteral("header"), headerLines);
    EngineCall* call = engine_.call(QStringLiteral("aria2.addUri"), {QJsonArray{finalUrl_.toString(QUrl::FullyEncoded)}, options});
    connect(call, &EngineCall::answered, this, &RemoteJob::handedOver);
}

void RemoteJob::handedOver(const EngineAnswer& answer)
{
    if (!working())
        return;
    if (answer.kind == EngineAnswer::Kind::Unreachable)
        waitForEngine(answer.reason());
    else if (answer.failed())
        fail(answer.reason());
    else
        lookLater(0);
}

void RemoteJob::waitForEngine(const QString& reason)
{
    waitMs_ = waitMs_ == 0 ? kFirstWaitMs : std::min(waitMs_ * 2, kLongestWaitMs);
    reportProgress(JobProgress::waitingForEngine(waitMs_, reason));
    lookLater(waitMs_);
}

void RemoteJob::lookLater(int ms)
{
    if (working())
        next_.start(ms);
}
