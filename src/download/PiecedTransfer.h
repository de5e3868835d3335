#pragma once

#include "download/PieceMap.h"
#include "download/ResumeRecords.h"
#include "download/TransferTiming.h"

#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class PartialFile;
class PieceConnection;
class QNetworkReply;

// A file fetched over several connections at once, each writing its piece at its offset in
// the one partial file. The piece map goes into the file's resume record as it changes, so
// that a stop, a broken connection or the end of the program loses at most what arrived
// since the last save; each piece is then continued where it was.
class PiecedTransfer : public QObject {
    Q_OBJECT
public:
    // Requests longer than this are split, so that a piece's rest can go to another connection.
    static constexpr qint64 RequestBytes = 4 * 1024 * 1024;
    // A running piece is split only when both halves keep at least this much.
    static constexpr qint64 MinSplitBytes = 256 * 1024;

    PiecedTransfer(const TransferTiming& timing, PartialFile& file, QObject* parent = nullptr);
    ~PiecedTransfer() override;

    // Fetches what `record` says is missing over up to `connections` connections. `base`
    // is the request of the file (address after redirects, headers). `answered`, when set,
    // is the reply to the first request, for `answeredSpan`: it becomes the first connection.
    void start(const QNetworkRequest& base, const ResumeRecords::Record& record, int connections,
               QNetworkReply* answered = nullptr, PieceMap::Span answeredSpan = {});
    // Ends every connection and saves the piece map.
    void stop();

    qint64 bytesInFile() const { return m_map.total() - m_map.missingBytes(); }
    qint64 bytesFetched() const { return m_fetched; }

signals:
    void progress(qint64 bytesInFile, qint64 total);
    void retryWaiting(int retry, int waitMs, const QString& reason);
    void completed();
    void failed(const QString& reason);
    // The file is not the one the partial file holds: start over.
    void changed(const QString& reason);

private:
    struct Slot {
        PieceConnection* connection = nullptr;
        int piece = -1;
    };
    void addConnection(int index);
    // The connection of `index` takes its next piece, or ends when none is left.
    void nextPiece(int index);
    void nextSpan(int index);
    void wrote(int index, qint64 bytes);
    void finish();
    void endAll();
    void save();

    const TransferTiming& m_timing;
    PartialFile& m_file;
    ResumeRecords::Record m_record;
    PieceMap m_map;
    std::vector<Slot> m_slots;
    QTimer m_saveTimer;
    qint64 m_fetched = 0;
    bool m_running = false;
};
