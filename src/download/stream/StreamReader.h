#pragma once

#include "download/stream/StreamInfo.h"
#include "download/stream/StreamRequest.h"

#include <QObject>

#include <functional>
#include <optional>

class NetworkAccess;
class QNetworkReply;

// Reads a stream for its offer: fetches the playlist or manifest with the item's headers,
// and for an HLS master playlist also the highest variant's media playlist (for the
// duration, live or not, and keys). A media playlist on its own gets its bit rate from its
// first segment's size (a byte range, else the answer's header to a request of it).
class StreamReader : public QObject {
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 15000;
    static constexpr qint64 MaxTextBytes = 8 * 1024 * 1024;

    explicit StreamReader(QObject* parent = nullptr);

    void read(const QUrl& address, const StreamHeaders& headers);

    // Parses a fetched text as HLS or DASH by its content; `problem` (when given) gets why
    // a playlist was refused.
    static std::optional<StreamInfo> infoOf(const QByteArray& text, const QUrl& address, QString* problem = nullptr);

signals:
    void ready(const StreamInfo& info);
    void failed(const QString& reason);

private:
    void fetch(const QUrl& url, std::function<void(const QByteArray&)> use);
    // Completes a media playlist read on its own with a bit rate from its first segment.
    void measureAlone(StreamInfo info, const HlsMediaPlaylist& media);

    NetworkAccess& m_network;
    StreamHeaders m_headers;
    QUrl m_address; // the first one read: its origin gets the Cookie
};

// Fetches one playlist or manifest text with the item's headers (the Cookie only on the
// origin of `cookieOrigin`), following its redirects: `done` gets the body, or no body and
// the reason it failed; an address that is not http or https is refused unread. Nothing is
// called once `context` is gone.
using StreamTextDone = std::function<void(const std::optional<QByteArray>& text, const QString& reason)>;
void fetchStreamText(NetworkAccess& network, const QUrl& url, const StreamHeaders& headers,
                     const QUrl& cookieOrigin, QObject* context, StreamTextDone done);
