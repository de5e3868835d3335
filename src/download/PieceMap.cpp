#include "download/PieceMap.h"

#include <algorithm>

PieceMap::PieceMap(qint64 total, const std::vector<Span>& missing)
    : m_total(total)
{
    for (const Span& s : missing)
        if (s.from >= 0 && s.from < s.to && s.to <= total)
            m_pieces.push_back({s.from, s.to, s.from, -1});
}

qint64 PieceMap::missingBytes() const
{
    qint64 sum = 0;
    for (const Piece& p : m_pieces)
        sum += p.end - p.next;
    return sum;
}

std::vector<PieceMap::Span> PieceMap::missing() const
{
    std::vector<Span> spans;
    for (const Piece& p : m_pieces)
        if (p.next < p.end)
            spans.push_back({p.next, p.end});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    return spans;
}

std::optional<int> PieceMap::take(int owner, qint64 minSplit)
{
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        if (m_pieces[i].owner < 0 && m_pieces[i].next < m_pieces[i].end) {
            m_pieces[i].owner = owner;
            m_pieces[i].requested = m_pieces[i].next;
            return int(i);
        }
    }
    // The biggest part that no request covers yet.
    int biggest = -1;
    qint64 biggestFree = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        const qint64 free = p.end - std::max(p.next, p.requested);
        if (p.owner >= 0 && free > biggestFree) {
            biggest = int(i);
            biggestFree = free;
        }
    }
    if (biggest < 0)
        return std::nullopt;
    Piece& victim = m_pieces[size_t(biggest)];
    // The larger half: the split falls mid-way through what the victim still has to fetch,
    // but never inside its current request.
    const qint64 split = std::max(victim.next + (victim.end - victim.next) / 2, victim.requested);
    if (split - victim.next < minSplit || victim.end - split < minSplit)
        return std::nullopt;
    m_pieces.push_back({split, victim.end, split, owner});
    m_pieces[size_t(biggest)].end = split;
    return int(m_pieces.size() - 1);
}

std::optional<PieceMap::Span> PieceMap::nextRequest(int id, qint64 maxLength)
{
    Piece& p = m_pieces[size_t(id)];
    if (p.next >= p.end)
        return std::nullopt;
    p.requested = std::min(p.end, p.next + maxLength);
    return Span{p.next, p.requested};
}

void PieceMap::advance(int id, qint64 bytes)
{
    Piece& p = m_pieces[size_t(id)];
    p.next = std::min(p.end, p.next + bytes);
}

void PieceMap::release(int id)
{
    Piece& p = m_pieces[size_t(id)];
    p.owner = -1;
    p.requested = p.next;
}
