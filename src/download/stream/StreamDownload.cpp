/*
 * Takes one stream job from its playlists or manifest to a finished file. start checks the setup,
 * then either startHls or startDash prepares the marked work folder and builds the tracks: video
 * first, then audio, and for HLS the subtitles. Each playlist read feeds one HlsSegmentFetcher per
 * track. A live stream is read again on m_reload. Once every track has ended and its fetcher is
 * idle, join writes local playlists and runs StreamTool to copy the streams into the joining file,
 * and toolEnded moves that file into place. The m_running, m_joining and m_stopping flags make
 * late read callbacks and signals do nothing, and fail and stop both end in halt.
 */
#include "download/stream/StreamDownload.h"

#include "download/NetworkAccess.h"
#include "download/stream/HlsLocalPlaylist.h"
#include "download/stream/HlsSegmentFetcher.h"
#include "download/stream/StreamReader.h"
#include "download/stream/StreamTool.h"
#include "download/stream/WebVttJoin.h"
#include "platform/FileNames.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace {

// A subtitle's language as it goes into a file name and the file's metadata: a language
// tag's letters, digits and dashes, else "sub<n>".
QString subtitleTag(const QString& language, int index)
{
    // One to four parts of 1 to 8 letters or digits, joined by dashes. For example "en-US" is kept
    // as it is, while "English (US)" at index 2 becomes "sub2".
    static const QRegularExpression Tag(QStringLiteral("^[A-Za-z0-9]{1,8}(-[A-Za-z0-9]{1,8}){0,3}$"));
    return Tag.match(language).hasMatch() ? language : QStringLiteral("sub%1").arg(index);
}

} // namespace

StreamDownload::StreamDownload(StreamSetup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_network(NetworkAccess::program())
{
    // The timer repeats. useMedia and dashSegmentsNow start it only for a live stream, and
    // clearTracks and join stop it.
    m_reload.setSingleShot(false);
    connect(&m_reload, &QTimer::timeout, this, &StreamDownload::reloadLive);
}

StreamDownload::~StreamDownload()
{
    // Stops and drops any fetchers still running. Whole pieces stay in the work folder.
    clearTracks();
}

QString StreamDownload::workFolder(const QString& target)
{
    // For example "/x/movie.mp4" gives "/x/movie.mp4.parts".
    return target + QStringLiteral(".parts");
}

int StreamDownload::parallelFromSettings(cInifile& ini)
{
    bool ok = false;
    const int n = SettingsStore::readEntry(ini, SettingKeys::Download, QStringLiteral("Segments at once")).trimmed().toInt(&ok);
    // For example " 8 " trims to 8 and is used. "0", "20" or "abc" give DefaultParallel.
    return ok && n >= 1 && n <= 16 ? n : DefaultParallel;
}

QString StreamDownload::joiningPath() const
{
    const QFileInfo target(m_setup.target);
    const QString suffix = target.suffix().isEmpty() ? QStringLiteral("mp4") : target.suffix();
    // For example "/x/a.b.mkv" gives "/x/a.b.joining.mkv", since completeBaseName drops only the
    // last suffix. A target without a suffix, such as "/x/movie", gives "/x/movie.joining.mp4".
    return target.path() + QLatin1Char('/') + target.completeBaseName() + QStringLiteral(".joining.") + suffix;
}

int StreamDownload::segmentsDone() const
{
    int n = 0;
    for (const Track& t : m_tracks)
        n += t.fetcher ? t.fetcher->segmentsDone() : 0;
    return n;
}

int StreamDownload::segmentCount() const
{
    int n = 0;
    for (const Track& t : m_tracks)
        n += t.fetcher ? t.fetcher->segmentCount() : 0;
    return n;
}

int StreamDownload::percent() const
{
    const int count = segmentCount();
    // Integer division rounds down, so 7 of 9 gives 77. Before any playlist is read the count is
    // 0, and so is the result.
    return count > 0 ? segmentsDone() * 100 / count : 0;
}

qint64 StreamDownload::bytes() const
{
    qint64 n = 0;
    for (const Track& t : m_tracks)
        n += t.fetcher ? t.fetcher->bytes() : 0;
    return n;
}

double StreamDownload::recordedSeconds() const
{
    // Only the first track is counted. With 6-second segments where the third is missing, this
    // gives 12 even if the fourth is already whole.
    if (m_tracks.isEmpty() || !m_tracks.first().fetcher)
        return 0;
    const HlsSegmentFetcher* f = m_tracks.first().fetcher;
    double seconds = 0;
    for (const HlsSegment& s : f->playlist().segments) {
        if (!f->isFetched(s))
            break; // what the file will hold: the run from the first segment
        seconds += s.duration;
    }
    return seconds;
}

void StreamDownload::start()
{
    // A second start while the job runs is ignored.
    if (m_running)
        return;
    if (m_setup.info.isProtected) {
        emit failed(QStringLiteral("The stream is protected and cannot be saved"));
        return;
    }
    // The index is checked here because workMarker and both start paths index qualities with it
    // directly.
    if (m_setup.quality < 0 || m_setup.quality >= m_setup.info.qualities.size()) {
        emit failed(QStringLiteral("No quality chosen"));
        return;
    }
    m_running = true;
    // Reset so that a start after a stop or failure begins clean.
    m_stopping = false;
    m_joining = false;
    m_reloadFailures = 0;
    if (m_setup.info.kind == StreamInfo::Dash)
        startDash();
    else
        startHls();
}

void StreamDownload::clearTracks()
{
    // The timer is stopped first, so no reload runs against a track list being torn down.
    m_reload.stop();
    for (Track& t : m_tracks) {
        if (t.fetcher) {
            // Disconnected before stop, so nothing the fetcher still emits reaches fail or
            // checkFetched. deleteLater matters because fail can be reached from a fetcher's own
            // failed signal.
            t.fetcher->disconnect(this);
            t.fetcher->stop();
            t.fetcher->deleteLater();
        }
    }
    m_tracks.clear();
}

QByteArray StreamDownload::workMarker() const
{
    const StreamQuality& q = m_setup.info.qualities[m_setup.quality];
    // The marker is "<address>\n<label>\n", with "<language>\n" added only when an audio language
    // was chosen.
    return m_setup.info.address.toEncoded() + '\n' + q.label().toUtf8() + '\n'
           + (m_setup.audioLanguage.isEmpty() ? QByteArray() : m_setup.audioLanguage.toUtf8() + '\n');
}

bool StreamDownload::prepareWorkFolder()
{
    // Pieces are named by their place in the stream: those of another stream or quality
    // would be joined as if they were this one's.
    const QString work = workFolder(m_setup.target);
    const QString marker = work + QStringLiteral("/stream");
    QFile existing(marker);
    // A missing or unreadable marker counts as a different job.
    const bool same = existing.open(QIODevice::ReadOnly) && existing.read(4096) == workMarker();
    existing.close();
    // Only an existing folder of another job is removed. A missing one just gets created below.
    if (!same && QFileInfo::exists(work) && !QDir(work).removeRecursively()) {
        fail(QStringLiteral("cannot clear the work folder ") + work);
        return false;
    }
    if (same)
        return true;
    // QSaveFile renames the marker into place on commit, so a half-written marker never matches.
    // mkpath runs first because the file's folder must exist.
    QSaveFile file(marker);
    QDir().mkpath(work);
    if (!file.open(QIODevice::WriteOnly) || file.write(workMarker()) < 0 || !file.commit()) {
        fail(QStringLiteral("cannot write in the work folder %1: %2").arg(work, file.errorString()));
        return false;
    }
    return true;
}

void StreamDownload::startHls()
{
    clearTracks();
    if (!prepareWorkFolder())
        return;
    const StreamQuality& q = m_setup.info.qualities[m_setup.quality];
    const QString work = workFolder(m_setup.target);
    // Each track has its own folder (v, a, s0, s1 …), so pieces with the same name from different
    // tracks never collide.
    m_tracks.append({q.playlist, work + QStringLiteral("/v")});
    const QUrl audio = q.audioFor(m_setup.audioLanguage);
    // An empty audio address means the audio is in the video's segments, so no audio track is
    // added.
    if (!audio.isEmpty())
        m_tracks.append({audio, work + QStringLiteral("/a")});
    for (qsizetype i = 0; i < q.subtitles.size(); ++i) {
        Track subtitle{q.subtitles[i].playlist, work + QStringLiteral("/s%1").arg(i)};
        subtitle.subtitle = true;
        subtitle.language = subtitleTag(q.subtitles[i].language, int(i));
        m_tracks.append(subtitle);
    }
    for (int i = 0; i < m_tracks.size(); ++i) {
        // The setup may already hold the parsed ended playlist for one address. That track is not
        // read again; any other track, or an empty address, is read from the network.
        if (m_tracks[i].playlist != m_setup.info.endedMediaAddress || m_setup.info.endedMediaAddress.isEmpty()) {
            readTrack(i);
            continue;
        }
        // Read a moment ago and never changing: from the event loop, as a read would be.
        QMetaObject::invokeMethod(this, [this, i] {
            if (m_running && !m_joining && i < m_tracks.size())
                useMedia(i, m_setup.info.endedMedia);
        }, Qt::QueuedConnection);
    }
}

void StreamDownload::readTrack(int index)
{
    ++m_pendingReads;
    fetchStreamText(m_network, m_tracks[index].playlist, m_setup.headers, m_setup.info.address, this,
                    [this, index](const std::optional<QByteArray>& text, const QString& why) {
                        --m_pendingReads;
                        // The answer may come after a stop, failure or join. The index is checked
                        // because clearTracks may have emptied the list.
                        if (!m_running || m_joining || index >= m_tracks.size())
                            return;
                        if (text)
                            trackRead(index, *text);
                        else
                            readFailed(m_tracks[index].fetcher != nullptr, m_tracks[index].playlist, why);
                    });
}

void StreamDownload::readFailed(bool reloading, const QUrl& address, const QString& why)
{
    // A live playlist that fails now and then keeps the recording going.
    if (reloading && ++m_reloadFailures < LiveReloadFailures)
        return;
    // A failed first read, or a fifth failed reload with nothing recorded, fails the job. With
    // something recorded, the recording is joined.
    if (reloading && recordedSeconds() > 0)
        join();
    else
        fail(address.toString(QUrl::RemoveQuery) + QStringLiteral(": ") + why);
}

void StreamDownload::trackRead(int index, const QByteArray& text)
{
    Track& track = m_tracks[index];
    QString problem;
    const auto playlist = HlsPlaylist::parse(text, track.playlist, &problem);
    // A master playlist where a media playlist was expected is an error. The parser's problem is
    // added when it gave one.
    if (!playlist || playlist->isMaster) {
        fail(QStringLiteral("not a media playlist: ") + track.playlist.toString(QUrl::RemoveQuery)
             + (problem.isEmpty() ? QString() : QStringLiteral(": ") + problem));
        return;
    }
    useMedia(index, playlist->media);
}

void StreamDownload::useMedia(int index, const HlsMediaPlaylist& media)
{
    // Checked again on every playlist read, not only from the stream's info.
    if (media.isProtected()) {
        fail(QStringLiteral("The stream is protected and cannot be saved"));
        return;
    }
    m_reloadFailures = 0;
    if (!media.endList && !m_reload.isActive())
        m_reload.start(int(std::max(1.0, media.targetDuration) * 1000));
    addSegments(index, media);
}

void StreamDownload::addSegments(int index, const HlsMediaPlaylist& media)
{
    Track& track = m_tracks[index];
    // The fetcher is made on the track's first playlist. Later reloads reuse it.
    if (!track.fetcher) {
        track.fetcher = new HlsSegmentFetcher(track.folder, m_setup.headers, m_setup.info.address, m_setup.parallel, this);
        track.fetcher->setStallMs(m_setup.stallMs);
        connect(track.fetcher, &HlsSegmentFetcher::progress, this, &StreamDownload::progress);
        connect(track.fetcher, &HlsSegmentFetcher::idle, this, &StreamDownload::checkFetched);
        connect(track.fetcher, &HlsSegmentFetcher::failed, this, [this](const QString& reason) {
            // A recording keeps what it has when a segment cannot be had.
            if (m_setup.info.live && recordedSeconds() > 0)
                join();
            else
                fail(reason);
        });
    }
    // Taken from each playlist read, so a live track stays unended until a reload carries the end.
    track.ended = media.endList;
    track.fetcher->add(media);
    // Checked here as well as on the fetcher's idle signal.
    checkFetched();
}

void StreamDownload::reloadLive()
{
    if (!m_running || m_joining || m_stopping)
        return;
    if (m_setup.info.kind == StreamInfo::Dash) {
        // Between reads of the manifest only the clock moves on: a template of fixed
        // durations names new segments by it.
        if (m_dash.updatePeriod > 0 && m_dashRead.hasExpired(qint64(m_dash.updatePeriod * 1000)))
            readManifest();
        else
            dashSegmentsNow();
        return;
    }
    // Only tracks whose playlist has not ended are read again.
    for (int i = 0; i < m_tracks.size(); ++i) {
        if (!m_tracks[i].ended)
            readTrack(i);
    }
}

void StreamDownload::checkFetched()
{
    if (!m_running || m_joining)
        return;
    for (const Track& t : std::as_const(m_tracks)) {
        // Any track without a fetcher yet, not ended, or still fetching holds the join back.
        if (!t.fetcher || !t.ended || !t.fetcher->isIdle())
            return;
    }
    join();
}

void StreamDownload::join()
{
    // Set first, so read answers and checkFetched ignore anything that comes later.
    m_joining = true;
    m_reload.stop();
    // ffmpeg reads only our own pieces: local files of the extensions we write.
    QStringList extensions = HlsSegmentFetcher::segmentExtensions();
    extensions << QStringLiteral("key");
    QStringList inputs;
    QStringList maps;
    QStringList subtitleMetadata;
    int videoInput = -1;
    int audioInput = -1;
    for (Track& t : m_tracks) {
        if (!t.fetcher)
            continue; // a recording stopped before this track's playlist came
        // The fetchers are stopped so no piece changes while ffmpeg reads them. Whole pieces stay.
        t.fetcher->stop();
        // Each input adds exactly one "-i" among its options, so the count of "-i" is this track's
        // input index. For example, after a video and an audio input a subtitle gets input 2.
        const int input = int(inputs.count(QStringLiteral("-i")));
        if (t.subtitle) {
            const QString vtt = joinSubtitle(t);
            if (vtt.isEmpty())
                continue;
            inputs << QStringLiteral("-i") << vtt;
            // At this point maps holds only subtitle maps, because video and audio are prepended
            // later. So the first subtitle gets s:0, the second s:1, and so on.
            subtitleMetadata << QStringLiteral("-metadata:s:s:%1").arg(maps.count(QStringLiteral("-map")))
                             << QStringLiteral("language=") + t.language;
            // In ffmpeg a trailing "?" makes the map optional: an input without that stream does
            // not fail the join.
            maps << QStringLiteral("-map") << QStringLiteral("%1:s?").arg(input);
            continue;
        }
        const HlsSegmentFetcher* f = t.fetcher;
        // The run of whole segments from the first: a recording stopped while later
        // segments were already in gives a file without a hole.
        bool any = false;
        bool gap = false;
        // Once gap is set it stays set. With segments 1, 2 and 4 whole, the playlist lists 1 and
        // 2, and any is true only when the first segment is whole.
        const QByteArray text = HlsLocalPlaylist::text(f->playlist(), [&](const HlsSegment& s) {
            gap = gap || !f->isFetched(s);
            any = any || !gap;
            return !gap;
        });
        // A track whose first segment is missing gives no input at all.
        if (!any)
            continue;
        // If the local playlist names anything other than the job's own pieces, the job fails and
        // shows up to 100 characters of that line.
        if (const auto foreign = HlsLocalPlaylist::foreignLine(text)) {
            fail(QStringLiteral("the local playlist names something else than the job's own pieces: ") + foreign->left(100));
            return;
        }
        QSaveFile local(t.folder + QStringLiteral("/local.m3u8"));
        if (!local.open(QIODevice::WriteOnly) || local.write(text) != text.size() || !local.commit()) {
            fail(QStringLiteral("cannot write the local playlist"));
            return;
        }
        // These options apply to the next "-i". The HLS demuxer may open only the listed
        // extensions, through local files and decryption only.
        inputs << QStringLiteral("-allowed_extensions") << extensions.join(u',') << QStringLiteral("-protocol_whitelist")
               << QStringLiteral("file,crypto") << QStringLiteral("-i") << local.fileName();
        // The first track with segments becomes the video input and the second the audio input. In
        // a DASH job without video, the audio track takes the video slot.
        if (videoInput < 0)
            videoInput = input;
        else if (audioInput < 0)
            audioInput = input;
    }
    // Only a track with segments sets videoInput; without one there is nothing to write.
    if (videoInput < 0) {
        fail(QStringLiteral("nothing was recorded"));
        return;
    }
    // Video and audio first, the subtitles after them in the order of the tracks.
    maps.prepend(QStringLiteral("%1:a?").arg(audioInput >= 0 ? audioInput : videoInput));
    maps.prepend(QStringLiteral("-map"));
    maps.prepend(QStringLiteral("%1:v?").arg(videoInput));
    maps.prepend(QStringLiteral("-map"));
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-hide_banner")};
    arguments << inputs << maps << QStringLiteral("-c") << QStringLiteral("copy");
    if (!subtitleMetadata.isEmpty())
        arguments << QStringLiteral("-c:s") << QStringLiteral("mov_text") << subtitleMetadata;
    arguments << joiningPath();
    // Made once and reused for later joins of this object.
    if (!m_tool) {
        m_tool = new StreamTool(this);
        connect(m_tool, &StreamTool::ended, this, &StreamDownload::toolEnded);
    }
    m_tool->start(arguments);
}

QString StreamDownload::joinSubtitle(const Track& track)
{
    QList<QByteArray> segments;
    const HlsSegmentFetcher* f = track.fetcher;
    // Each piece is read into memory. The run stops at the first segment that is missing or cannot
    // be opened.
    for (const HlsSegment& segment : f->playlist().segments) {
        if (!f->isFetched(segment))
            break; // as the video: the run from the first
        QFile piece(track.folder + QLatin1Char('/') + HlsSegmentFetcher::segmentName(segment));
        if (!piece.open(QIODevice::ReadOnly))
            break;
        segments << piece.readAll();
    }
    const QByteArray text = WebVttJoin::join(segments);
    // "-->" separates a WebVTT cue's times.
    if (!text.contains("-->"))
        return {}; // no cue: nothing to show
    QSaveFile joined(track.folder + QStringLiteral("/joined.vtt"));
    // A write failure also returns empty. The subtitle is then left out, and the job does not
    // fail.
    if (!joined.open(QIODevice::WriteOnly) || joined.write(text) != text.size() || !joined.commit())
        return {};
    return joined.fileName();
}

void StreamDownload::placeSubtitles()
{
    const QFileInfo saved(m_savedPath);
    for (const Track& t : std::as_const(m_tracks)) {
        const QString joined = t.folder + QStringLiteral("/joined.vtt");
        if (!t.subtitle || !QFileInfo::exists(joined))
            continue;
        // Beside the video under its name; a file already there is kept, as for the video.
        MoveIntoPlace(joined, saved.path() + QLatin1Char('/') + saved.completeBaseName() + QLatin1Char('.') + t.language
                                  + QStringLiteral(".vtt"));
    }
}

void StreamDownload::startDash()
{
    clearTracks();
    if (!prepareWorkFolder())
        return;
    const StreamQuality& q = m_setup.info.qualities[m_setup.quality];
    const QString work = workFolder(m_setup.target);
    // DASH tracks keep the manifest address. The kind and index pick the representation. Video is
    // added only when the quality has one, and audio only when one matches the language.
    if (q.dashVideo >= 0)
        m_tracks.append({m_setup.info.address, work + QStringLiteral("/v"), DashManifest::Video, q.dashVideo});
    if (const int audio = q.dashAudioFor(m_setup.audioLanguage); audio >= 0)
        m_tracks.append({m_setup.info.address, work + QStringLiteral("/a"), DashManifest::Audio, audio});
    if (m_tracks.isEmpty()) {
        fail(QStringLiteral("No quality chosen"));
        return;
    }
    readManifest();
}

void StreamDownload::readManifest()
{
    ++m_pendingReads;
    const QUrl address = m_setup.info.address;
    fetchStreamText(m_network, address, m_setup.headers, address, this,
                    [this, address](const std::optional<QByteArray>& text, const QString& why) {
                        --m_pendingReads;
                        if (!m_running || m_joining)
                            return;
                        // A fetcher on the first track means an earlier manifest gave segments, so
                        // this read is a reload.
                        const bool reloading = !m_tracks.isEmpty() && m_tracks.first().fetcher;
                        if (!text) {
                            readFailed(reloading, address, why);
                            return;
                        }
                        auto manifest = DashManifest::parse(*text, address);
                        if (!manifest) {
                            fail(QStringLiteral("not a DASH manifest: ") + address.toString(QUrl::RemoveQuery));
                            return;
                        }
                        if (manifest->isProtected) {
                            fail(QStringLiteral("The stream is protected and cannot be saved"));
                            return;
                        }
                        m_reloadFailures = 0;
                        // Each successful read replaces the manifest and restarts the clock that
                        // reloadLive compares with the update period.
                        m_dash = std::move(*manifest);
                        m_dashRead.start();
                        dashSegmentsNow();
                    });
}

void StreamDownload::dashSegmentsNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    double longest = 0;
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        // The segments available at the current UTC time, as a media playlist. The fetcher skips
        // sequences it already has.
        const auto segments = m_dash.segmentsOf(m_tracks[i].dashKind, m_tracks[i].dashIndex, now);
        if (!segments.problem.isEmpty()) {
            fail(QStringLiteral("the manifest cannot be saved: ") + segments.problem);
            return;
        }
        longest = std::max(longest, segments.playlist.targetDuration);
        addSegments(int(i), segments.playlist);
        // addSegments can fail or join the job, for example through checkFetched, so the loop
        // stops here.
        if (!m_running || m_joining)
            return;
    }
    if (m_dash.dynamic && !m_reload.isActive()) {
        // The update period, or a segment's length when that is shorter, at least a second.
        double every = m_dash.updatePeriod > 0 ? m_dash.updatePeriod : longest;
        if (longest > 0)
            every = std::min(every, longest);
        // For example an update period of 10 and a longest segment of 4 give 4000 ms. With both at
        // 0 it is 1000 ms. The result is capped at an hour.
        m_reload.start(int(std::min(3600.0, std::max(1.0, every)) * 1000));
    }
}

void StreamDownload::toolEnded(bool ok, const QString& reason)
{
    const QString joining = joiningPath();
    m_joining = false;
    // A recording that was stopped ends its tool on purpose: what it wrote is the file.
    const bool recorded = m_stopping && m_setup.info.live && QFileInfo(joining).size() > 0;
    if (!ok && !recorded) {
        fail(reason.isEmpty() ? QStringLiteral("ffmpeg failed") : reason);
        return;
    }
    // A file already under the target's name is never replaced: the stream goes beside it.
    const Landing landing = MoveIntoPlace(joining, m_setup.target);
    if (!landing.problem.isEmpty()) {
        fail(landing.problem);
        return;
    }
    m_savedPath = landing.path;
    placeSubtitles();
    clearTracks();
    // The work folder goes only after a successful move, once clearTracks has stopped the
    // fetchers.
    QDir(workFolder(m_setup.target)).removeRecursively();
    m_running = false;
    m_stopping = false;
    emit finished();
}

void StreamDownload::stop()
{
    // Ignored when not running or when a stop is already under way.
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    // A live job with recorded seconds joins and ends through toolEnded, with m_stopping still
    // set. Anything else, including a stop during a join, is halted at once.
    if (m_setup.info.live && !m_joining) {
        // Stop ends a recording: what was fetched becomes the file.
        if (recordedSeconds() > 0) {
            join();
            return;
        }
    }
    halt();
    emit stopped();
}

void StreamDownload::fail(const QString& reason)
{
    // Reports only while running, so a halted job sends no further failed signal.
    if (!m_running)
        return;
    halt();
    emit failed(reason);
}

void StreamDownload::halt()
{
    dropTool();
    // Only the unfinished joining file is removed. The work folder stays so a new start can
    // resume.
    QFile::remove(joiningPath());
    clearTracks();
    m_running = false;
    m_joining = false;
    m_stopping = false;
}

void StreamDownload::dropTool()
{
    if (!m_tool)
        return;
    // Disconnected first, so toolEnded does not run after halt.
    m_tool->disconnect(this);
    m_tool->stop();
    m_tool->deleteLater(); // its end kills a tool that still runs
    m_tool = nullptr;
}
