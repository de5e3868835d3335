#pragma once

#include "download/TransferTiming.h"
#include "download/stream/StreamInfo.h"
#include "download/stream/StreamRequest.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class HlsSegmentFetcher;
class NetworkAccess;
class StreamTool;
class cInifile;

// What a stream job needs to start.
struct StreamSetup {
    StreamInfo info;
    int quality = 0; // index into info.qualities
    StreamHeaders headers;
    QString target; // the file to write
    int parallel = 6; // segments in flight
    int stallMs = TransferTiming{}.stallMs; // a segment without data this long is broken
    QString audioLanguage; // HLS: the audio rendition's language; empty: the default one
};

// Saves one stream into its target file.
//
// HLS: the chosen variant's media playlist (and its separate audio playlist) is read with
// the item's headers, the segments are fetched into the work folder beside the target,
// then ffmpeg joins the local playlists with stream copy into a temporary file that is
// renamed to the target. Stop keeps the fetched segments; a new start fetches the rest, and
// only for the same stream and quality (a marker in the work folder names them; a folder
// of another stream is cleared).
// A live playlist is reloaded at its target duration until Stop, which then joins what
// was recorded. WebVTT subtitle renditions are fetched as tracks too, joined into one
// file each, muxed into the video and kept beside it as "<name>.<language>.vtt". DASH: the manifest is read the same way and the chosen video and audio
// representations become tracks of segments fetched and joined as HLS ones; a live
// manifest is read again at its update period, its segments follow the clock between. A
// protected stream is never started. On failure nothing is left under the target name.
class StreamDownload : public QObject {
    Q_OBJECT
public:
    static constexpr int LiveReloadFailures = 5;

    explicit StreamDownload(StreamSetup setup, QObject* parent = nullptr);
    ~StreamDownload() override;

    void start();
    void stop();
    // Ends everything at once without a join or a report (the job is stopped or deleted):
    // fetched segments stay, the unfinished file goes.
    void abort() { halt(); }

    // "<target>.parts": the work folder beside the target.
    static QString workFolder(const QString& target);
    // What the work folder's marker holds for this job: its stream and quality.
    QByteArray workMarker() const;
    // "[Download] Segments at once" of setting.ini, 1 to 16, default 6.
    static int parallelFromSettings(cInifile& ini);
    static constexpr int DefaultParallel = 6;

    const StreamSetup& setup() const { return m_setup; }
    // Where the finished file went: the target, or "name(n).ext" beside it when a file
    // had that name. Empty until finished.
    QString savedPath() const { return m_savedPath; }
    int segmentsDone() const;
    int segmentCount() const;
    // Percent of segments.
    int percent() const;
    qint64 bytes() const;
    // Seconds of a live stream recorded so far, without a hole from the first segment.
    double recordedSeconds() const;
    bool isRunning() const { return m_running; }

signals:
    void progress();
    void finished();
    void failed(const QString& reason);
    // A stop that leaves nothing to join has ended.
    void stopped();

private:
    struct Track {
        Track(QUrl playlist, QString folder, DashManifest::Kind kind = DashManifest::Video, int index = -1)
            : playlist(std::move(playlist)), folder(std::move(folder)), dashKind(kind), dashIndex(index)
        {
        }
        QUrl playlist; // HLS: its media playlist; DASH: the manifest
        QString folder;
        HlsSegmentFetcher* fetcher = nullptr;
        bool ended = false; // the playlist has its end
        DashManifest::Kind dashKind = DashManifest::Video;
        int dashIndex = -1;
        bool subtitle = false; // a WebVTT rendition: saved beside the video and muxed into it
        QString language;      // of a subtitle
    };
    void startHls();
    void readTrack(int index);
    void trackRead(int index, const QByteArray& text);
    void useMedia(int index, const HlsMediaPlaylist& media);
    void readFailed(bool reloading, const QUrl& address, const QString& why);
    void addSegments(int index, const HlsMediaPlaylist& media);
    void reloadLive();
    void checkFetched();
    void join();
    void startDash();
    void readManifest();
    // Adds the segments the manifest names now to every track.
    void dashSegmentsNow();
    void toolEnded(bool ok, const QString& reason);
    void fail(const QString& reason);
    void clearTracks();
    void dropTool();
    // Ends everything that runs; fetched segments stay, the unfinished file goes.
    void halt();
    QString joiningPath() const;
    // Writes a subtitle track's fetched segments as one WebVTT file; its path, or empty.
    QString joinSubtitle(const Track& track);
    // Moves the joined subtitles beside the saved video as "<name>.<language>.vtt".
    void placeSubtitles();
    bool prepareWorkFolder();

    StreamSetup m_setup;
    NetworkAccess& m_network;
    QList<Track> m_tracks;
    DashManifest m_dash; // the last one read
    QElapsedTimer m_dashRead; // since it was read
    StreamTool* m_tool = nullptr;
    QTimer m_reload;
    int m_reloadFailures = 0;
    int m_pendingReads = 0;
    QString m_savedPath;
    bool m_running = false;
    bool m_joining = false;
    bool m_stopping = false;
};
