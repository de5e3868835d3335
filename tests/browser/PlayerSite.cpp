#include "PlayerSite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

namespace {

const QString Seconds = QString::number(PlayerSite::Seconds);
// Keyframes every second, so that every segment is one second long.
const QStringList Encode{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0",
                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k"};
const QStringList Hls{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-master_pl_name", "master.m3u8"};

QStringList sources(const QStringList& more = {})
{
    return QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"}
           + more + QStringList{"-t", Seconds};
}

const char* const StreamTypes = "types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; video/mp4 mp4 m4s; "
                                "application/dash+xml mpd; text/vtt vtt; application/octet-stream bin; "
                                "text/javascript js; application/json json; }";

} // namespace

const QList<PlayerSite::Case>& PlayerSite::cases()
{
    static const QList<Case> All{
        {"hls-ts", "/hls-ts/master.m3u8", false},         {"hls-fmp4", "/hls-fmp4/master.m3u8", false},
        {"hls-aes", "/hls-aes/master.m3u8", false},       {"hls-audio", "/hls-audio/master.m3u8", false},
        {"hls-range", "/hls-range/master.m3u8", false},   {"hls-subs", "/hls-subs/master.m3u8", true},
        {"dash-template", "/dash-template/stream.mpd", false}, {"dash-ondemand", "/dash-ondemand/stream.mpd", false},
        {"cookie", "/locked/master.m3u8", false},
    };
    return All;
}

PlayerSite::PlayerSite(QString modules)
    : m_modules(std::move(modules))
{
}

bool PlayerSite::write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        m_problem = "cannot write " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

bool PlayerSite::ffmpeg(const QString& folder, const QStringList& arguments)
{
    QDir().mkpath(m_dir.path() + folder);
    QProcess tool;
    tool.setWorkingDirectory(m_dir.path() + folder);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        m_problem = "ffmpeg in " + folder + " failed: " + QString::fromLocal8Bit(tool.readAll());
        return false;
    }
    return true;
}

bool PlayerSite::makeMedia()
{
    const QString root = m_dir.path();
    const QString aesKey = root + "/hls-aes/key.bin";
    if (!write(aesKey, QByteArray::fromHex("00112233445566778899aabbccddeeff"))
        || !write(root + "/keyinfo", "/hls-aes/key.bin\n" + aesKey.toUtf8() + "\n")
        || !write(root + "/cues.vtt", "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nHigh tide\n\n"
                                      "00:00:02.500 --> 00:00:03.500\nLow water\n"))
        return false;
    const QStringList oneVariant{"-var_stream_map", "v:0,a:0", "-hls_segment_filename", "v%v/s%03d.ts", "v%v/index.m3u8"};
    if (!ffmpeg("/hls-ts", sources() + QStringList{"-map", "0:v", "-map", "1:a", "-map", "0:v", "-map", "1:a"} + Encode
                               + QStringList{"-s:v:1", "160x90", "-b:v:0", "600k", "-b:v:1", "200k"} + Hls
                               + QStringList{"-var_stream_map", "v:0,a:0 v:1,a:1", "-hls_segment_filename",
                                             "v%v/s%03d.ts", "v%v/index.m3u8"})
        || !ffmpeg("/hls-fmp4", sources() + QStringList{"-map", "0:v", "-map", "1:a"} + Encode + Hls
                                    + QStringList{"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4",
                                                  "-var_stream_map", "v:0,a:0", "-hls_segment_filename",
                                                  "v%v/s%03d.m4s", "v%v/index.m3u8"})
        || !ffmpeg("/hls-aes", sources() + QStringList{"-map", "0:v", "-map", "1:a"} + Encode + Hls
                                   + QStringList{"-hls_key_info_file", root + "/keyinfo"} + oneVariant)
        || !ffmpeg("/hls-audio", sources() + QStringList{"-map", "0:v", "-map", "1:a"} + Encode + Hls
                                     + QStringList{"-var_stream_map", "v:0,agroup:aud a:0,agroup:aud,default:yes",
                                                   "-hls_segment_filename", "v%v/s%03d.ts", "v%v/index.m3u8"})
        || !ffmpeg("/hls-range", sources() + QStringList{"-map", "0:v", "-map", "1:a"} + Encode + Hls
                                     + QStringList{"-hls_flags", "single_file", "-var_stream_map", "v:0,a:0",
                                                   "v%v/index.m3u8"})
        || !ffmpeg("/hls-subs", sources({"-i", root + "/cues.vtt"})
                                    + QStringList{"-map", "0:v", "-map", "1:a", "-map", "2:s"} + Encode
                                    + QStringList{"-c:s", "webvtt"} + Hls
                                    + QStringList{"-var_stream_map", "v:0,a:0,s:0,sgroup:subs,language:en",
                                                  "-hls_segment_filename", "v%v/s%03d.ts", "v%v/index.m3u8"})
        || !ffmpeg("/dash-template", sources() + QStringList{"-map", "0:v", "-map", "1:a"} + Encode
                                         + QStringList{"-f", "dash", "-seg_duration", "1", "-use_template", "1",
                                                       "-use_timeline", "1", "-adaptation_sets",
                                                       "id=0,streams=v id=1,streams=a", "stream.mpd"})
        || !ffmpeg("/locked", sources() + QStringList{"-map", "0:v", "-map", "1:a"} + Encode + Hls + oneVariant)
        || !ffmpeg("/dash-ondemand", sources() + QStringList{"-map", "0:v"} + Encode + QStringList{"-an", "video.mp4"})
        || !ffmpeg("/dash-ondemand", sources() + QStringList{"-map", "1:a"} + Encode + QStringList{"-vn", "audio.mp4"}))
        return false;
    // On demand: each representation one file, its index and init section named by byte ranges.
    QProcess packager;
    packager.setWorkingDirectory(root + "/dash-ondemand");
    packager.setProcessChannelMode(QProcess::MergedChannels);
    const QString machine = QSysInfo::currentCpuArchitecture() == QLatin1String("arm64") ? "arm64" : "x64";
    packager.start(m_modules + "/shaka-packager/bin/packager-linux-" + machine,
                   {"in=video.mp4,stream=video,output=v.mp4", "in=audio.mp4,stream=audio,output=a.mp4", "--mpd_output",
                    "stream.mpd"});
    if (!packager.waitForFinished(60000) || packager.exitStatus() != QProcess::NormalExit || packager.exitCode() != 0) {
        m_problem = "the packager failed: " + packager.errorString() + " " + QString::fromLocal8Bit(packager.readAll());
        return false;
    }
    QFile::remove(root + "/keyinfo");
    return true;
}

bool PlayerSite::makePages()
{
    const QString root = m_dir.path();
    for (const auto& [from, to] : {std::pair{"/hls.js/dist/hls.min.js", "/js/hls.min.js"},
                                   std::pair{"/dashjs/dist/modern/umd/dash.all.min.js", "/js/dash.all.min.js"}}) {
        QDir().mkpath(root + "/js");
        if (!QFile::copy(m_modules + from, root + to)) {
            m_problem = "no player at " + m_modules + from + " (the npm install of tests/browser/players)";
            return false;
        }
    }
    // Every page follows the cue, so the test leads one browser session through the cases.
    if (!write(root + "/follow.js",
               "let here = location.pathname;\n"
               "setInterval(async () => {\n"
               "  try {\n"
               "    const cue = await (await fetch('/cue.json', { cache: 'no-store' })).json();\n"
               "    if (cue.page && cue.page !== here) { here = cue.page; location.href = cue.page; }\n"
               "  } catch (e) {}\n"
               "}, 300);\n")
        || !write(root + "/cue.json", "{\"page\": \"/run.html\"}\n")
        || !write(root + "/run.html", "<!doctype html><html><head><meta charset=utf-8><title>Waiting</title>"
                                      "<script src=\"/follow.js\"></script></head><body></body></html>\n"))
        return false;
    for (const Case& c : cases()) {
        const bool dash = c.stream.endsWith(".mpd");
        const QString page = QStringLiteral(
            "<!doctype html><html><head><meta charset=utf-8><title>Tide %1</title>\n"
            "<script src=\"/js/%2\"></script><script src=\"/follow.js\"></script></head><body>\n"
            "<video id=v muted width=320 height=180></video>\n"
            "<script>\n"
            "const name = '%1', src = '%3';\n"
            // A moment after the page, when the extension listens for sure.
            "setTimeout(() => {\n"
            "  if (window.dashjs) {\n"
            "    dashjs.MediaPlayer().create().initialize(v, src, true);\n"
            "  } else {\n"
            "    const hls = new Hls({ renderTextTracksNatively: true });\n"
            "    hls.on(Hls.Events.MANIFEST_PARSED, () => {\n"
            "      if (hls.subtitleTracks.length) { hls.subtitleTrack = 0; hls.subtitleDisplay = true; }\n"
            "    });\n"
            "    hls.loadSource(src);\n"
            "    hls.attachMedia(v);\n"
            "  }\n"
            "  v.play().catch(() => {});\n"
            "  const whole = setInterval(() => {\n"
            "    const b = v.buffered;\n"
            "    if (v.duration > 0 && b.length && b.end(b.length - 1) >= v.duration - 0.5) {\n"
            "      clearInterval(whole);\n"
            "      fetch('/played/' + name);\n"
            "    }\n"
            "  }, 200);\n"
            "}, 1000);\n"
            "</script></body></html>\n")
                                 .arg(c.name, dash ? "dash.all.min.js" : "hls.min.js", c.stream);
        if (!write(root + "/case-" + c.name + ".html", page.toUtf8()))
            return false;
    }
    return true;
}

bool PlayerSite::start()
{
    if (!m_dir.isValid() || !makeMedia() || !makePages())
        return false;
    const QString types = QString::fromLatin1(StreamTypes);
    const QString block = QStringLiteral(
        "    location = /cue.json { %1 add_header Cache-Control no-store; }\n"
        "    location /played/ { return 204; }\n"
        "    location = /case-cookie.html { add_header Set-Cookie \"%2; Path=/; Secure; HttpOnly\"; }\n"
        "    location ^~ /locked/ {\n"
        "      if ($cookie_tw_player != \"harbour7\") { return 403; }\n"
        "      %1\n"
        "    }\n"
        "    location ~ ^/(hls-|dash-|js/|follow) { %1 }\n")
                              .arg(types, QString::fromLatin1(Cookie));
    if (!https.start(m_dir.path(), block)) {
        m_problem = https.problem();
        return false;
    }
    return true;
}

bool PlayerSite::cue(const Case& c)
{
    // Written whole and moved into place: a page never reads half a cue.
    const QString cue = m_dir.path() + "/cue.json";
    if (!write(cue + ".new", "{\"page\": \"/case-" + c.name.toUtf8() + ".html\"}\n"))
        return false;
    QFile::remove(cue);
    return QFile::rename(cue + ".new", cue);
}

bool PlayerSite::played(const Case& c) const
{
    QFile log(https.accessLog());
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("GET /played/" + c.name.toUtf8() + " ");
}
