#include "download/stream/StreamReader.h"

#include "download/NetworkAccess.h"
#include "download/NetworkRequests.h"
#include "monitor/BrowserRecord.h"

#include <QNetworkReply>

#include <memory>
#include <utility>

namespace {

void fetchText(NetworkAccess& network, const QNetworkRequest& request, QObject* context, StreamTextDone done)
{
    network.get(request, context, [&network, context, done = std::move(done)](QNetworkReply* reply) {
        // A playlist is text of a few kilobytes: a huge body is not one.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > StreamReader::MaxTextBytes)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, context, [&network, reply, context, done] {
            reply->deleteLater();
            if (const auto redirect = NetworkRequests::redirectOf(reply)) {
                if (redirect->problem.isEmpty())
                    fetchText(network, redirect->next, context, done);
                else
                    done(std::nullopt, redirect->problem);
                return;
            }
            const QString reason = StreamRequest::failureOf(reply);
            if (reason.isEmpty())
                done(reply->readAll(), {});
            else
                done(std::nullopt, reason);
        });
    });
}

} // namespace

void fetchStreamText(NetworkAccess& network, const QUrl& url, const StreamHeaders& headers,
                     const QUrl& cookieOrigin, QObject* context, StreamTextDone done)
{
    if (const QString why = NetworkRequests::refusal(url); !why.isEmpty()) {
        // Reported from the event loop, as a fetched text would be.
        QMetaObject::invokeMethod(context, [done = std::move(done), why] { done(std::nullopt, why); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request = StreamRequest::make(url, headers, cookieOrigin);
    request.setTransferTimeout(StreamReader::TimeoutMs);
    fetchText(network, request, context, std::move(done));
}

StreamReader::StreamReader(QObject* parent)
    : QObject(parent)
    , m_network(NetworkAccess::program())
{
}

std::optional<StreamInfo> StreamReader::infoOf(const QByteArray& text, const QUrl& address, QString* problem)
{
    if (text.trimmed().startsWith("#EXTM3U")) {
        const auto playlist = HlsPlaylist::parse(text, address, problem);
        if (!playlist)
            return std::nullopt;
        if (playlist->isMaster)
            return StreamInfo::fromMaster(playlist->master, address);
        return StreamInfo::fromMedia(playlist->media, address);
    }
    const auto manifest = DashManifest::parse(text, address);
    if (!manifest)
        return std::nullopt;
    return StreamInfo::fromDash(*manifest, address);
}

void StreamReader::fetch(const QUrl& url, std::function<void(const QByteArray&)> use)
{
    fetchStreamText(m_network, url, m_headers, m_address, this,
                    [this, url, use = std::move(use)](const std::optional<QByteArray>& text, const QString& reason) {
                        if (!text) {
                            emit failed(url.toString(QUrl::RemoveQuery) + QStringLiteral(": ") + reason);
                            return;
                        }
                        use(*text);
                    });
}

void StreamReader::read(const QUrl& address, const StreamHeaders& headers)
{
    m_headers = headers;
    m_address = address;
    fetch(address, [this, address](const QByteArray& text) {
        QString problem;
        auto info = infoOf(text, address, &problem);
        if (!info) {
            emit failed(QStringLiteral("not a playlist or manifest: ") + address.toString(QUrl::RemoveQuery)
                        + (problem.isEmpty() ? QString() : QStringLiteral(": ") + problem));
            return;
        }
        if (info->kind == StreamInfo::Dash || info->qualities.isEmpty()) {
            emit ready(*info);
            return;
        }
        if (info->qualities.first().playlist == address) {
            measureAlone(std::move(*info), HlsPlaylist::parse(text, address)->media);
            return;
        }
        const QUrl variant = info->qualities.first().playlist;
        fetch(variant, [this, info = *info, variant](const QByteArray& mediaText) mutable {
            QString problem;
            const auto playlist = HlsPlaylist::parse(mediaText, variant, &problem);
            if (!playlist || playlist->isMaster) {
                emit failed(QStringLiteral("not a media playlist: ") + variant.toString(QUrl::RemoveQuery)
                            + (problem.isEmpty() ? QString() : QStringLiteral(": ") + problem));
                return;
            }
            info.addMedia(playlist->media, variant);
            emit ready(info);
        });
    });
}

void StreamReader::measureAlone(StreamInfo info, const HlsMediaPlaylist& media)
{
    // A playlist alone states no bit rate: its first segment's size over its duration gives one.
    if (info.live || info.isProtected || media.segments.isEmpty() || media.segments.first().duration <= 0) {
        emit ready(info);
        return;
    }
    const HlsSegment& first = media.segments.first();
    const auto rateOf = [seconds = first.duration](qint64 bytes) { return qint64(double(bytes) * 8 / seconds); };
    if (first.range.isSet()) {
        info.qualities.first().bandwidth = rateOf(first.range.length);
        emit ready(info);
        return;
    }
    if (!NetworkRequests::refusal(first.uri).isEmpty()) {
        emit ready(info);
        return;
    }
    QNetworkRequest request = StreamRequest::make(first.uri, m_headers, m_address);
    request.setTransferTimeout(TimeoutMs);
    // The answer's header is all that is wanted: the body is never read.
    auto waiting = std::make_shared<std::optional<StreamInfo>>(std::move(info));
    m_network.get(request, this, [this, waiting, rateOf](QNetworkReply* reply) {
        const auto answer = [this, reply, waiting, rateOf](std::optional<qint64> bytes) {
            if (!*waiting)
                return;
            StreamInfo measured = std::move(**waiting);
            waiting->reset();
            if (bytes && *bytes > 0)
                measured.qualities.first().bandwidth = rateOf(*bytes);
            // Aborted from the loop: not inside the reply's own signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            emit ready(measured);
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, answer] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            std::optional<qint64> bytes;
            if (status == 206)
                bytes = BrowserRecord::RangeTotal(reply->rawHeader("Content-Range").toStdString());
            else if (status == 200 && reply->header(QNetworkRequest::ContentLengthHeader).isValid())
                bytes = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            answer(bytes);
        });
        connect(reply, &QNetworkReply::finished, this, [reply, answer] {
            reply->deleteLater();
            answer(std::nullopt);
        });
    });
}
