#include "download/stream/StreamReader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

QNetworkReply* fetchStreamText(QNetworkAccessManager& network, const QUrl& url, const StreamHeaders& headers)
{
    QNetworkRequest request = StreamRequest::make(url, headers);
    request.setTransferTimeout(StreamReader::TimeoutMs);
    QNetworkReply* reply = network.get(request);
    // A playlist is text of a few kilobytes: a huge body is not one.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > StreamReader::MaxTextBytes)
            reply->abort();
    });
    return reply;
}

std::optional<QByteArray> streamTextOf(QNetworkReply* reply, QString* reason)
{
    *reason = StreamRequest::failureOf(reply);
    if (!reason->isEmpty())
        return std::nullopt;
    return reply->readAll();
}

StreamReader::StreamReader(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

std::optional<StreamInfo> StreamReader::infoOf(const QByteArray& text, const QUrl& address)
{
    if (text.trimmed().startsWith("#EXTM3U")) {
        const auto playlist = HlsPlaylist::parse(text, address);
        if (!playlist)
            return std::nullopt;
        if (playlist->isMaster)
            return StreamInfo::fromMaster(playlist->master, address);
        return StreamInfo::fromMedia(playlist->media, address);
    }
    const auto manifest = DashManifest::parse(text);
    if (!manifest)
        return std::nullopt;
    return StreamInfo::fromDash(*manifest, address);
}

void StreamReader::fetch(const QUrl& url, std::function<void(const QByteArray&)> use)
{
    QNetworkReply* reply = fetchStreamText(*m_network, url, m_headers);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, use = std::move(use)] {
        reply->deleteLater();
        QString reason;
        const auto text = streamTextOf(reply, &reason);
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
    fetch(address, [this, address](const QByteArray& text) {
        auto info = infoOf(text, address);
        if (!info) {
            emit failed(QStringLiteral("not a playlist or manifest: ") + address.toString(QUrl::RemoveQuery));
            return;
        }
        if (info->kind == StreamInfo::Dash || info->qualities.isEmpty() || info->qualities.first().playlist == address) {
            emit ready(*info);
            return;
        }
        const QUrl variant = info->qualities.first().playlist;
        fetch(variant, [this, info = *info, variant](const QByteArray& mediaText) mutable {
            const auto playlist = HlsPlaylist::parse(mediaText, variant);
            if (!playlist || playlist->isMaster) {
                emit failed(QStringLiteral("not a media playlist: ") + variant.toString(QUrl::RemoveQuery));
                return;
            }
            info.addMedia(playlist->media);
            emit ready(info);
        });
    });
}
