/*
 * Builds the test streams with the ffmpeg command-line tool. Each make function fills one folder
 * under a root with HLS or DASH output made from a synthetic test pattern and sine audio,
 * sometimes rewriting the playlist or manifest afterwards. The startLive functions instead leave
 * ffmpeg writing a stream in real time. Failures return false and describe the cause in problem.
 * makeBrokenHls needs makeHlsMaster's output to exist first.
 */
#include "StreamFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <QThread>

namespace {

// Used both as the -t value and as text in the other fixtures' arguments.
const QString Seconds = QString::number(StreamFixtures::SourceSeconds);

// Input 0 is the video pattern at the given size and 25 fps, and input 1 is a 440 Hz sine. The
// trailing -t bounds the output and must stay last, because makeHlsDiscontinuity replaces the last
// item.
QStringList sources(const QString& size)
{
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
            "-t", Seconds};
}

// Keyframes every second, so every segment is one second long.
const QStringList Video{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-keyint_min", "25",
                        "-sc_threshold", "0", "-pix_fmt", "yuv420p"};
// AAC audio at 64 kbit/s, shared by every stream.
const QStringList Audio{"-c:a", "aac", "-b:a", "64k"};

// Runs ffmpeg in folder, so relative output names land there. A timeout after 60 s, a crash or a
// non-zero exit code reports the whole command line and its error output.
bool ffmpeg(const QString& folder, const QStringList& arguments, QString* problem)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("ffmpeg", arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *problem = "ffmpeg " + arguments.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

// mkpath also creates parent folders, so a name like "secure/dash" works.
QString subfolder(const QString& root, const QString& name)
{
    const QString folder = root + '/' + name;
    QDir().mkpath(folder);
    return folder;
}

// True only if the file opens and every byte is written.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Starts ffmpeg writing a stream in real time into `folder` with the `output` options, the
// last of which is the playlist or manifest; waits until that is there.
bool startLive(QProcess& process, const QString& folder, int seconds, const QStringList& output, QString* problem)
{
    // -re makes ffmpeg read the inputs at their own rate, so segments appear as in a live stream.
    process.setWorkingDirectory(folder);
    QStringList arguments{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-re",
                          "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                          "-t", QString::number(seconds), "-map", "0:v", "-map", "1:a"};
    arguments << Video << Audio << output;
    process.start("ffmpeg", arguments);
    const QString written = folder + '/' + output.last();
    // Waits up to 100 × 50 ms, that is five seconds, for the playlist or manifest to appear.
    for (int i = 0; i < 100 && !QFileInfo::exists(written); ++i)
        QThread::msleep(50);
    if (!QFileInfo::exists(written)) {
        *problem = "the live stream did not start: " + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

// The options of a live DASH stream of 1 s segments and a window of 6.
QStringList liveDash(bool timeline)
{
    // Segments of one second with a window of six and no extra segments kept. timeline selects a
    // manifest with a segment timeline (1) or numbered templates (0).
    return {"-f", "dash", "-seg_duration", "1", "-window_size", "6", "-extra_window_size", "0", "-use_template", "1",
            "-use_timeline", timeline ? "1" : "0", "-adaptation_sets", "id=0,streams=v id=1,streams=a", "stream.mpd"};
}

} // namespace

namespace StreamFixtures {

// Maps the 640x360 video twice, with the second copy scaled to 320x180, plus one audio track.
// var_stream_map gives v0 the high picture, v1 the low one and v2 the audio only, all in the audio
// group "aud".
bool makeHlsMaster(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "hls");
    return ffmpeg(folder,
                  sources("640x360")
                      + QStringList{"-map", "0:v", "-map", "0:v", "-map", "1:a"} + Video
                      + QStringList{"-s:v:1", "320x180", "-b:v:0", "900k", "-b:v:1", "300k"} + Audio
                      + QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                    "-master_pl_name", "master.m3u8", "-hls_segment_filename", "v%v/s%03d.ts",
                                    "-var_stream_map", "v:0,agroup:aud v:1,agroup:aud a:0,agroup:aud",
                                    "v%v/index.m3u8"},
                  problem);
}

// A third input adds an 880 Hz tone as a second audio track, and a fourth input adds the cue file.
// v0 carries the video and English subtitles, v1 is the default English audio and v2 the French
// one.
bool makeHlsRenditions(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "renditions");
    // Two cues, from 0.5 to 2 s and from 3 to 5 s.
    const QByteArray cues = "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\n" + SubtitleCues[0].toUtf8()
                            + "\n\n00:00:03.000 --> 00:00:05.000\n" + SubtitleCues[1].toUtf8() + "\n";
    if (!write(folder + "/cues.vtt", cues)) {
        *problem = "cannot write the cues";
        return false;
    }
    const bool ok = ffmpeg(folder,
                  sources("320x180")
                      + QStringList{"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100", "-i", "cues.vtt", "-t", Seconds,
                                    "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s"}
                      + Video + Audio
                      + QStringList{"-c:s", "webvtt", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                    "-master_pl_name", "master.m3u8", "-hls_segment_filename", "v%v/s%03d.ts",
                                    "-var_stream_map",
                                    "v:0,s:0,agroup:aud,sgroup:subs,language:en "
                                    "a:0,agroup:aud,language:en,default:yes a:1,agroup:aud,language:fr",
                                    "v%v/index.m3u8"},
                  problem);
    // The cue file is removed whether ffmpeg succeeded or not.
    QFile::remove(folder + "/cues.vtt");
    return ok;
}

bool makeDashLanguages(const QString& root, QString* problem)
{
    // Three adaptation sets: the video, the first audio tagged English and the second, at 96
    // kbit/s, tagged French.
    return ffmpeg(subfolder(root, "dash/languages"),
                  sources("320x180")
                      + QStringList{"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100", "-t", Seconds, "-map", "0:v",
                                    "-map", "1:a", "-map", "2:a"}
                      + Video + Audio
                      + QStringList{"-b:a:1", "96k", "-metadata:s:a:0", "language=en", "-metadata:s:a:1", "language=fr",
                                    "-f", "dash", "-seg_duration", "1", "-use_template", "1", "-use_timeline", "0",
                                    "-adaptation_sets", "id=0,streams=v id=1,streams=1 id=2,streams=2", "stream.mpd"},
                  problem);
}

bool makeHlsFmp4Ranged(const QString& root, QString* problem)
{
    // Fragmented MP4 in one file, index.m4s: its playlist names segments by byte ranges.
    return ffmpeg(subfolder(root, "fmp4"),
                  sources("320x180") + QStringList{"-map", "0:v", "-map", "1:a"} + Video + Audio
                      + QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_type",
                                    "fmp4", "-hls_flags", "single_file",
                                    "index.m3u8"},
                  problem);
}

// Makes two separate runs, a and b, each half the source length, then writes one playlist by hand.
// The b entries follow a discontinuity tag. If SourceSeconds were 6, the entries would be
// a000–a002 and then b000–b002.
bool makeHlsDiscontinuity(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "disc");
    const QString half = QString::number(SourceSeconds / 2);
    QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (const QString run : {"a", "b"}) {
        QStringList arguments = sources("320x180");
        arguments.last() = half; // each run half the source
        if (!ffmpeg(folder, arguments + QStringList{"-map", "0:v", "-map", "1:a"} + Video + Audio
                                + QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                              "-hls_segment_filename", run + "%03d.ts", run + ".m3u8"},
                    problem))
            return false;
        if (run == "b")
            text += "#EXT-X-DISCONTINUITY\n";
        for (int i = 0; i < SourceSeconds / 2; ++i)
            text += QStringLiteral("#EXTINF:1.0,\n%1%2.ts\n").arg(run).arg(i, 3, 10, QChar('0')).toUtf8();
    }
    if (!write(folder + "/index.m3u8", text + "#EXT-X-ENDLIST\n")) {
        *problem = "cannot write the playlist";
        return false;
    }
    return true;
}

// The keyinfo file's first line is the key address written into the playlist (relative,
// "key.bin"). Its second line is the path ffmpeg reads the key from. keyinfo is removed after
// ffmpeg, whether it succeeded or not.
bool makeAesHls(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "secure");
    if (!write(folder + "/key.bin", QByteArray::fromHex("00112233445566778899aabbccddeeff"))
        || !write(folder + "/keyinfo", "key.bin\n" + (folder + "/key.bin").toUtf8() + "\n")) {
        *problem = "cannot write the key";
        return false;
    }
    const bool ok = ffmpeg(folder,
                           sources("320x240") + QStringList{"-map", "0:v", "-map", "1:a"} + Video + Audio
                               + QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                             "-hls_key_info_file", "keyinfo", "-hls_segment_filename", "s%03d.ts",
                                             "index.m3u8"},
                           problem);
    QFile::remove(folder + "/keyinfo");
    return ok;
}

bool makeDash(const QString& root, QString* problem)
{
    // Placed under secure/, so the guarded server refuses these requests without the page's
    // headers.
    const QString folder = subfolder(root, "secure/dash");
    return ffmpeg(folder,
                  sources("640x360") + QStringList{"-map", "0:v", "-map", "0:v", "-map", "1:a"} + Video
                      + QStringList{"-s:v:1", "320x180", "-b:v:0", "900k", "-b:v:1", "300k"} + Audio
                      + QStringList{"-f", "dash", "-seg_duration", "1", "-use_template", "1", "-use_timeline", "0",
                                    "-adaptation_sets", "id=0,streams=v id=1,streams=a", "stream.mpd"},
                  problem);
}

bool makeDashTimeline(const QString& root, QString* problem)
{
    return ffmpeg(subfolder(root, "dash/timeline"),
                  sources("320x180") + QStringList{"-map", "0:v", "-map", "1:a"} + Video + Audio
                      + QStringList{"-f", "dash", "-seg_duration", "1", "-use_template", "1", "-use_timeline", "1",
                                    "-adaptation_sets", "id=0,streams=v id=1,streams=a", "stream.mpd"},
                  problem);
}

// First writes list.mpd, with one MP4 per representation and a global index, described by
// SegmentList. It then writes base.mpd, in which each representation is the same file described by
// SegmentBase byte ranges.
bool makeDashOnDemand(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "dash/ondemand");
    if (!ffmpeg(folder,
                sources("320x180") + QStringList{"-map", "0:v", "-map", "1:a"} + Video + Audio
                    + QStringList{"-f", "dash", "-seg_duration", "1", "-single_file", "1", "-global_sidx", "1",
                                  "-use_template", "0", "-use_timeline", "0",
                                  "-adaptation_sets", "id=0,streams=v id=1,streams=a", "list.mpd"},
                problem))
        return false;
    QFile list(folder + "/list.mpd");
    if (!list.open(QIODevice::ReadOnly)) {
        *problem = "no list.mpd";
        return false;
    }
    // The same files as one resource each: the index box follows the movie box.
    QString text = QString::fromUtf8(list.readAll());
    // Group 1 is the whole BaseURL element, kept as it is. Group 2 is the file name. The
    // SegmentList that follows is the part replaced.
    static const QRegularExpression Listed(R"((<BaseURL>([^<]+)</BaseURL>)\s*<SegmentList.*?</SegmentList>)",
                                           QRegularExpression::DotMatchesEverythingOption);
    QString base;
    qsizetype from = 0;
    for (auto it = Listed.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QFile media(folder + '/' + m.captured(2));
        qint64 moovEnd = -1;
        qint64 sidxEnd = -1;
        if (media.open(QIODevice::ReadOnly)) {
            const QByteArray head = media.read(1 << 16);
            // Walks the top-level boxes in the first 64 KiB: a 4-byte big-endian size, then a
            // 4-byte type. It stops at a size below 8 or once sidx is found. For example, with
            // ftyp of 32 bytes at 0, moov of 800 at 32 and sidx of 100 at 832, moovEnd is 831 and
            // sidxEnd is 931.
            for (qint64 at = 0; at + 8 <= head.size() && sidxEnd < 0;) {
                const qint64 size = qFromBigEndian<quint32>(head.constData() + at);
                const QByteArray type = head.mid(at + 4, 4);
                if (size < 8)
                    break;
                if (type == "moov")
                    moovEnd = at + size - 1;
                if (type == "sidx")
                    sidxEnd = at + size - 1;
                at += size;
            }
        }
        if (moovEnd < 0 || sidxEnd < 0) {
            *problem = "no index in " + m.captured(2);
            return false;
        }
        // Keeps the text before this match and the BaseURL, and puts SegmentBase in place of the
        // SegmentList. For the example above this gives indexRange "832-931" and Initialization
        // range "0-831".
        base += text.mid(from, m.capturedStart() - from) + m.captured(1)
            + QString("<SegmentBase indexRange=\"%1-%2\"><Initialization range=\"0-%3\"/></SegmentBase>")
                  .arg(moovEnd + 1)
                  .arg(sidxEnd)
                  .arg(moovEnd);
        from = m.capturedEnd();
    }
    base += text.mid(from);
    // The rewrite must have replaced every SegmentList.
    if (!base.contains("<SegmentBase") || base.contains("<SegmentList")) {
        *problem = "list.mpd has no single-file representations";
        return false;
    }
    return write(folder + "/base.mpd", base.toUtf8());
}

bool makeProtectedHls(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "protected");
    if (!ffmpeg(folder,
                sources("320x240") + QStringList{"-map", "0:v", "-map", "1:a"} + Video + Audio
                    + QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "index.m3u8"},
                problem))
        return false;
    QFile f(folder + "/index.m3u8");
    if (!f.open(QIODevice::ReadOnly)) {
        *problem = "no playlist";
        return false;
    }
    QByteArray text = f.readAll();
    f.close();
    // Puts a SAMPLE-AES key line, with a key address the program cannot fetch, before every entry
    // of an ordinary playlist.
    text.replace("#EXTINF", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n#EXTINF");
    return write(folder + "/index.m3u8", text);
}

bool makeBrokenHls(const QString& root, QString* problem)
{
    const QString folder = subfolder(root, "broken");
    // a.ts is a real segment, while gone.ts is never written, so the server answers it with 404.
    if (!QFile::copy(root + "/hls/v0/s000.ts", folder + "/a.ts")) {
        *problem = "no segment to copy: make the master playlist first";
        return false;
    }
    return write(folder + "/index.m3u8",
                 "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\na.ts\n#EXTINF:1,\ngone.ts\n#EXT-X-ENDLIST\n");
}

bool startLiveHls(QProcess& process, const QString& root, int seconds, QString* problem)
{
    // A window of six one-second segments, with old segments deleted from the folder as new ones
    // come.
    return startLive(process, subfolder(root, "live"), seconds,
                     {"-f", "hls", "-hls_time", "1", "-hls_list_size", "6", "-hls_flags", "delete_segments", "index.m3u8"},
                     problem);
}

bool startLiveDash(QProcess& process, const QString& root, int seconds, QString* problem)
{
    return startLive(process, subfolder(root, "live-dash"), seconds, liveDash(true), problem);
}

bool startLiveDashByClock(QProcess& process, const QString& root, int seconds, QString* problem)
{
    return startLive(process, subfolder(root, "live-dash-clock"), seconds, liveDash(false), problem);
}

bool decodesCleanly(const QString& path, QString* problem)
{
    QProcess p;
    // Decodes every stream and discards the output, printing only errors.
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    p.waitForFinished(60000);
    const QString errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    *problem = errors;
    // problem always receives the error text, empty on success. Any error line counts as a failure
    // even when the exit code is 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && errors.isEmpty();
}

} // namespace StreamFixtures
