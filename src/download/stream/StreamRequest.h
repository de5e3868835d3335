#pragma once

#include "download/stream/HlsPlaylist.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

// The page's request headers that travel with a stream item (Cookie, Referer, User-Agent,
// Origin) and go with every request of its job: playlists, keys, segments, and ffmpeg's
// own requests.
using StreamHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace StreamRequest {

// Only the four travelling headers, and no value that could start a header line of its
// own (CR, LF): the values come from outside.
StreamHeaders cleaned(const StreamHeaders& headers);
// A request that bypasses the cache, follows redirects and carries the headers; a byte
// range becomes a Range header.
QNetworkRequest make(const QUrl& url, const StreamHeaders& headers, const HlsByteRange& range = {});
// Why a finished reply failed: "HTTP <status> <reason>" when the server answered, else the
// network's error text; empty when it did not fail.
QString failureOf(QNetworkReply* reply);
// The ffmpeg input options that send the headers: "-user_agent" and "-headers".
QStringList ffmpegOptions(const StreamHeaders& headers);

} // namespace StreamRequest
