#pragma once

#include "support/NginxHttpsServer.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// The site of the browser tests on a local nginx over HTTPS: /watch.html (title "Evening
// Tide") sets the cookie tw_session and then plays /media/stream?id=42, a WebM video that
// the server answers with 403 unless the request carries that cookie and the page as its
// referrer. The page also links the video.
//
// With the shelf, /shelf.html plays two videos, /media/tide.webm and /media/shore.webm, and
// fetches an HLS stream the way a player does: /hls/master.m3u8, its variant
// /hls/v/index.m3u8 and that one's four segments. /quiet.html has no media.
class TideSite {
public:
    static constexpr const char* Cookie = "tw_session=tide42";
    static constexpr const char* Title = "Evening Tide";
    static constexpr int StreamSeconds = 4;

    // Makes the media with ffmpeg and starts nginx; false with problem() otherwise.
    bool start(bool withShelf = false);

    QString pageUrl() const { return https.url(QStringLiteral("/watch.html")); }
    QString videoUrl() const { return https.url(QStringLiteral("/media/stream?id=42")); }
    QString caFile() const { return https.caFile(); }
    const QByteArray& video() const { return m_video; }
    QString shelfUrl() const { return https.url(QStringLiteral("/shelf.html")); }
    QString quietUrl() const { return https.url(QStringLiteral("/quiet.html")); }
    // The shelf's media files by address path ("/media/tide.webm", ...), with their sizes.
    qint64 fileSize(const QString& path) const;
    QString problem() const { return m_problem; }
    // What the extension's context menu sends for the page's link, made by the extension's
    // own module the way the menu makes it (the browser's cookie for the link, the page as
    // referrer); empty when node fails.
    QByteArray menuRecord() const;

    NginxHttpsServer https;

private:
    bool ffmpeg(const QStringList& arguments);
    // Writes a page or playlist of the site; false with the problem when it cannot.
    bool writeFile(const QString& path, const QByteArray& bytes);
    bool layShelf();

    QTemporaryDir m_dir;
    QByteArray m_video;
    QString m_problem;
};
