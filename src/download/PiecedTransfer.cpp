/*
 * Runs one download over several PieceConnections that write into one partial file. start builds
 * the piece map from the resume record and gives every connection a piece before any of them asks
 * for bytes. After that, each spanDone leads to nextSpan, which sends the piece's next request or,
 * once the piece is done, calls nextPiece to take another; a connection with nothing left to take
 * stops. Bytes written advance the map, which is saved to the resume record on a timer, on each
 * new piece and on stop. A failure from any connection stops them all with a save; a changed file
 * ends them all without one.
 */
#include "download/PiecedTransfer.h"

#include "download/PartialFile.h"
#include "download/PieceConnection.h"

namespace {

// How often the piece map is saved while data arrives: what a crash may cost twice.
constexpr int SaveEveryMs = 1000;

} // namespace

PiecedTransfer::PiecedTransfer(const TransferTiming& timing, PartialFile& file, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_file(file)
{
    m_saveTimer.setInterval(SaveEveryMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &PiecedTransfer::save);
}

PiecedTransfer::~PiecedTransfer()
{
    stop();
}

void PiecedTransfer::start(const QNetworkRequest& base, const ResumeRecords::Record& record, int connections,
                           QNetworkReply* answered, PieceMap::Span answeredSpan)
{
    endAll();
    m_record = record;
    m_record.pieced = true;
    m_map = PieceMap(record.total, record.missing);
    m_fetched = 0;
    m_running = true;
    m_saveTimer.start();
    // Zero or a negative count still runs one connection.
    const int count = std::max(1, connections);
    for (int i = 0; i < count; ++i)
        addConnection(i);
    for (Slot& slot : m_slots)
        slot.connection->setFile(base, m_record.validator, m_record.total);
    // Every connection has its piece before any asks: the pieces start even.
    for (int i = 0; i < count; ++i) {
        // A piece of -1 means this slot got no piece because nothing was left to take; its
        // connection is stopped further down.
        m_slots[size_t(i)].piece = m_map.take(i, MinSplitBytes).value_or(-1);
        // The adopted reply already fetches answeredSpan, so that span is recorded as the piece's
        // request under way; it is not asked for again, and a split takes only the part past it.
        if (i == 0 && answered)
            m_map.nextRequest(m_slots[0].piece, answeredSpan.to - answeredSpan.from);
    }
    // From here on the record is pieced, even before any byte arrives.
    save();
    if (answered)
        m_slots[0].connection->adopt(answered, answeredSpan);
    // Slot 0 is skipped when the reply was adopted, since it already has its request. nextSpan can
    // end the transfer, and endAll clears m_slots; the m_running check then stops the loop before
    // it indexes the emptied vector.
    for (int i = answered ? 1 : 0; i < count && m_running; ++i) {
        if (m_slots[size_t(i)].piece >= 0)
            nextSpan(i);
        else
            m_slots[size_t(i)].connection->stop();
    }
}

void PiecedTransfer::addConnection(int index)
{
    auto* connection = new PieceConnection(m_timing, m_file, this);
    m_slots.push_back({connection, -1});
    // The index is captured by value; it stays valid because slots are only pushed back, or
    // cleared all at once.
    connect(connection, &PieceConnection::wrote, this, [this, index](qint64 n) { wrote(index, n); });
    connect(connection, &PieceConnection::spanDone, this, [this, index] { nextSpan(index); });
    connect(connection, &PieceConnection::retryWaiting, this, &PiecedTransfer::retryWaiting);
    connect(connection, &PieceConnection::failed, this, [this](const QString& reason) {
        stop(); // the other pieces stay for a later resume
        emit failed(reason);
    });
    connect(connection, &PieceConnection::changed, this, [this](const QString& reason) {
        // There is no save here: the partial file belongs to another file, so its map is worth
        // nothing.
        endAll();
        emit changed(reason);
    });
}

void PiecedTransfer::nextPiece(int index)
{
    Slot& slot = m_slots[size_t(index)];
    // The old piece goes back to the map first, so that its owner is cleared before a new piece is
    // taken.
    if (slot.piece >= 0)
        m_map.release(slot.piece);
    const auto piece = m_map.take(index, MinSplitBytes);
    slot.piece = piece.value_or(-1);
    if (!piece) {
        // Nothing left to take: this connection is done; the file when all are.
        slot.connection->stop();
        // finish returns at once while any other slot still holds a piece.
        finish();
        return;
    }
    save();
    slot.connection->beginPiece();
    nextSpan(index);
}

void PiecedTransfer::nextSpan(int index)
{
    Slot& slot = m_slots[size_t(index)];
    // nextRequest returns nothing once the piece is done; each request is at most RequestBytes
    // long.
    if (const auto span = m_map.nextRequest(slot.piece, RequestBytes))
        slot.connection->fetch(*span);
    else
        nextPiece(index);
}

void PiecedTransfer::wrote(int index, qint64 bytes)
{
    m_map.advance(m_slots[size_t(index)].piece, bytes);
    m_fetched += bytes;
    // The first figure counts bytes from earlier runs too, while m_fetched counts only this run's
    // bytes.
    emit progress(bytesInFile(), m_map.total());
}

void PiecedTransfer::finish()
{
    for (const Slot& slot : m_slots)
        if (slot.piece >= 0)
            return;
    if (!m_map.complete())
        return;
    endAll();
    emit completed();
}

void PiecedTransfer::stop()
{
    // Returns at once once the transfer has ended, so the destructor after a failure or a
    // completion neither saves nor ends anything a second time.
    if (!m_running)
        return;
    endAll();
    save();
}

void PiecedTransfer::endAll()
{
    m_saveTimer.stop();
    m_running = false;
    for (Slot& slot : m_slots) {
        slot.connection->stop();
        // Once disconnected, a dying connection's later signals cannot reach lambdas that index
        // the cleared m_slots.
        slot.connection->disconnect(this);
        // A connection may be the one reporting: it goes when the report is over.
        slot.connection->deleteLater();
    }
    m_slots.clear();
}

void PiecedTransfer::save()
{
    m_record.missing = m_map.missing();
    ResumeRecords::remember(m_file.path(), m_record);
}
