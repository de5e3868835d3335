#include "TideSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool TideSite::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        m_problem = "cannot write " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

bool TideSite::ffmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        m_problem = "ffmpeg failed: " + QString::fromLocal8Bit(ffmpeg.readAll());
        return false;
    }
    return true;
}

qint64 TideSite::fileSize(const QString& path) const
{
    return QFileInfo(m_dir.path() + path).size();
}

bool TideSite::layShelf()
{
    const QString root = m_dir.path();
    QDir().mkpath(root + "/hls/v");
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1", "-c:v", "libvpx", "-deadline",
                 "realtime", "-b:v", "300k", root + "/media/shore.webm"})
        || !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", QString::number(StreamSeconds), "-c:v",
                    "mpeg2video", "-g", "10", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                    "-hls_segment_filename", root + "/hls/v/seg%d.ts", root + "/hls/v/index.m3u8"}))
        return false;
    if (!writeFile(root + "/hls/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=160x120\nv/index.m3u8\n"))
        return false;
    if (!writeFile(root + "/shelf.html", "<!doctype html><html><head><meta charset=utf-8><title>Shelf</title></head><body>\n"
               "<video id=a muted width=160></video><video id=b muted width=160></video>\n"
               // A moment after the page, when the extension listens for sure; the stream is
               // fetched piece by piece as a player would.
               "<script>setTimeout(async () => {\n"
               "  for (const [v, src] of [[a, '/media/tide.webm'], [b, '/media/shore.webm']]) {\n"
               "    v.src = src; v.play().catch(() => {}); }\n"
               "  await (await fetch('/hls/master.m3u8')).text();\n"
               "  const variant = await (await fetch('/hls/v/index.m3u8')).text();\n"
               "  for (const line of variant.split('\\n'))\n"
               "    if (line && !line.startsWith('#')) await (await fetch('/hls/v/' + line)).arrayBuffer();\n"
               "}, 1500);</script>\n</body></html>\n"))
        return false;
    return writeFile(root + "/quiet.html",
                     "<!doctype html><html><head><title>Quiet</title></head><body><p>Nothing plays here.</p></body></html>\n");
}

bool TideSite::start(bool withShelf)
{
    const QString root = m_dir.path();
    QDir().mkpath(root + "/media");
    // Noise keeps the video above the size filter's threshold (about 1 MB).
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-vf", "noise=alls=60:allf=t", "-c:v",
                 "libvpx", "-deadline", "realtime", "-cpu-used", "16", "-b:v", "4M", root + "/media/tide.webm"}))
        return false;
    if (withShelf && !layShelf())
        return false;
    QFile video(root + "/media/tide.webm");
    if (!video.open(QIODevice::ReadOnly)) {
        m_problem = "no video made";
        return false;
    }
    m_video = video.readAll();

    if (!writeFile(root + "/watch.html", "<!doctype html><html><head><meta charset=utf-8><title>Evening Tide</title></head><body>\n"
               "<video id=v muted controls width=320 height=240></video>\n"
               "<p><a id=link href=\"/media/stream?id=42\">Evening Tide</a></p>\n"
               // The video starts a moment after the page, when the extension listens for sure.
               "<script>setTimeout(() => { v.src = '/media/stream?id=42'; v.play().catch(() => {}); }, 1500);"
               "</script>\n</body></html>\n"))
        return false;

    const QString block = QStringLiteral(
        "    location = /watch.html { add_header Set-Cookie \"%1; Path=/; Secure; HttpOnly\"; }\n"
        "    location = /media/stream {\n"
        "      set $pass \"\";\n"
        "      if ($cookie_tw_session = \"tide42\") { set $pass \"c\"; }\n"
        "      if ($http_referer = \"https://127.0.0.1:$PORT/watch.html\") { set $pass \"${pass}r\"; }\n"
        "      if ($pass != \"cr\") { return 403; }\n"
        "      types { } default_type video/webm;\n"
        "      alias %2/media/tide.webm;\n"
        "    }\n"
        "    location /media/ { types { video/webm webm; } }\n"
        "    location /hls/ { types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; } }\n")
                              .arg(QString::fromLatin1(Cookie), root);
    if (!https.start(root, block)) {
        m_problem = https.problem();
        return false;
    }
    return true;
}

QByteArray TideSite::menuRecord() const
{
    const QString script = QStringLiteral(
        "import { menuRecord, cookieHeader } from '%1';\n"
        "const cookie = cookieHeader([{ name: 'tw_session', value: 'tide42' }]);\n"
        "process.stdout.write(JSON.stringify(menuRecord(\n"
        "  { menuItemId: 'tidewatch-download', linkUrl: '%2', pageUrl: '%3' },\n"
        "  { id: 5, title: 'Evening Tide', url: '%3' }, { cookie, userAgent: 'Mozilla/5.0 test' })));\n")
                               .arg(QUrl::fromLocalFile(TW_SOURCE_DIR "browser/extension/rules.js").toString(),
                                    videoUrl(), pageUrl());
    QProcess node;
    node.start(QStringLiteral("node"), {"--input-type=module", "-e", script});
    if (!node.waitForFinished(15000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0)
        return {};
    return node.readAllStandardOutput();
}
