#pragma once

#include "download/stream/HlsPlaylist.h"
#include "download/stream/StreamRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class NetworkAccess;
class QFile;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// Fetches the segments of a media playlist, with their keys and init sections, several at
// once, every request with the item's headers (the Cookie only on the origin of the job's
// first address), into a work folder. A piece is written to "<name>.tmp" as it arrives and
// renamed only when complete (every byte the server stated, each write landed), so a file
// under its own name is always whole: after a stop, a new fetch takes only the pieces not
// yet there. A piece that fails, is cut short or stays silent for the stall time is tried
// again after a growing wait; after MaxAttempts the fetch fails with the reason. An address
// that is not http or https, or a full disk ("disk full"), fails it at once.
class HlsSegmentFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxAttempts = 4;
    static constexpr int FirstRetryMs = 300;

    HlsSegmentFetcher(QString folder, StreamHeaders headers, QUrl cookieOrigin, int parallel, QObject* parent = nullptr);
    ~HlsSegmentFetcher() override;

    // The time a piece may go without data before it counts as broken ("Stall seconds").
    void setStallMs(int ms) { m_stallMs = ms; }

    // Adds the playlist's segments not added before (by sequence number) and starts
    // fetching. Can be called again with a reloaded live playlist.
    void add(const HlsMediaPlaylist& playlist);
    // Ends every transfer for good; whole pieces stay in the folder for a new fetcher.
    void stop();

    // The extensions segmentName gives, the only ones the join reads besides "key".
    static const QStringList& segmentExtensions();
    // The local names of a segment, a key and an init section in the folder.
    static QString segmentName(const HlsSegment& segment);
    static QString keyName(const HlsKey& key);
    static QString sectionName(const HlsSection& section);

    int segmentsDone() const { return m_segmentsDone; }
    int segmentCount() const { return m_segmentCount; }
    // Bytes on disk, pieces in transfer included.
    qint64 bytes() const { return m_bytes; }
    bool isIdle() const { return m_queue.isEmpty() && inFlight() == 0 && m_waiting == 0; }
    // Every segment added so far in playlist order, with the keys and sections they use.
    const HlsMediaPlaylist& playlist() const { return m_playlist; }
    // Whether the segment is whole on disk.
    bool isFetched(const HlsSegment& segment) const;

signals:
    // Bytes arrived or a piece completed.
    void progress();
    // Every added piece is whole.
    void idle();
    void failed(const QString& reason);

private:
    struct Piece {
        QUrl uri;
        HlsByteRange range;
        QString name;
        bool isSegment = false;
        int attempts = 0;
    };
    struct Transfer {
        Piece piece;
        QFile* file = nullptr;
        QTimer* stall = nullptr;
        quint64 ticket = 0; // while it waits for a connection to its host
        QString writeFailure; // a write that did not land
        bool diskFull = false; // then asking again does not mend it: the fetch fails
        bool stalled = false;
    };
    void enqueue(const Piece& piece);
    void pump();
    void begin(const Piece& piece);
    void send(const QNetworkRequest& request, Transfer transfer);
    void sent(quint64 asking, QNetworkReply* reply);
    // Pieces asked of the network: sent or waiting for a connection to their host.
    int inFlight() const { return int(m_active.size() + m_asking.size()); }
    void received(QNetworkReply* reply);
    void ended(QNetworkReply* reply);
    void pieceDone(const Piece& piece);
    void stalled(QNetworkReply* reply);
    static QString incompleteness(QNetworkReply* reply, const Piece& piece, qint64 written);
    void fail(const QString& reason);

    QString m_folder;
    StreamHeaders m_headers;
    QUrl m_cookieOrigin;
    int m_parallel;
    int m_stallMs;
    NetworkAccess& m_network;
    HlsMediaPlaylist m_playlist;
    QSet<qint64> m_sequences;
    QSet<QString> m_names;   // pieces queued, in transfer or whole
    QSet<QString> m_whole;
    QList<Piece> m_queue;
    QHash<quint64, Transfer> m_asking; // waiting for a connection
    quint64 m_lastAsking = 0;
    QHash<QNetworkReply*, Transfer> m_active;
    int m_segmentsDone = 0;
    int m_segmentCount = 0;
    qint64 m_bytes = 0;
    int m_waiting = 0; // pieces waiting to be tried again
    bool m_stopped = false;
};
