#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// The bytes of a file still to fetch, as pieces that connections fetch at once. A piece is
// fetched in requests of bounded length one after the other, so that the part of it past
// the current request can still go to another connection: a connection that has finished
// takes a free piece, else the larger half of the biggest piece still running past its
// current request (so a slow connection never holds the end alone).
class PieceMap {
public:
    struct Span {
        qint64 from = 0; // first byte
        qint64 to = 0;   // one past the last
        bool operator==(const Span&) const = default;
    };

    PieceMap() = default;
    // The spans still missing of a file of `total` bytes (a new file: one span, all of it).
    PieceMap(qint64 total, const std::vector<Span>& missing);

    qint64 total() const { return m_total; }
    qint64 missingBytes() const;
    bool complete() const { return missingBytes() == 0; }
    // What is still missing, for the record beside the partial file.
    std::vector<Span> missing() const;

    // The piece that `owner` fetches next, or none when nothing is left to take. A running
    // piece is split only when both halves keep at least `minSplit` bytes.
    std::optional<int> take(int owner, qint64 minSplit);
    // The next request of piece `id`, at most `maxLength` bytes; empty when the piece is done.
    std::optional<Span> nextRequest(int id, qint64 maxLength);
    // `bytes` of piece `id` are in the file.
    void advance(int id, qint64 bytes);
    // The piece's owner stops; the rest of it waits for the next taker.
    void release(int id);
    qint64 nextOf(int id) const { return m_pieces[size_t(id)].next; }
    qint64 endOf(int id) const { return m_pieces[size_t(id)].end; }

private:
    struct Piece {
        qint64 next = 0;       // first byte not yet in the file
        qint64 end = 0;        // one past its last byte
        qint64 requested = 0;  // one past the last byte of the request under way
        int owner = -1;
    };
    std::vector<Piece> m_pieces;
    qint64 m_total = 0;
};
