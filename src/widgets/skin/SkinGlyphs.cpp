/*
 * Draws the skin's line glyphs and the program mark with QPainter on a 24-unit grid scaled to the
 * given box, so one set of coordinates serves every picture size. draw saves the painter, sets
 * antialiasing, no brush and a round-capped pen in the ink colour whose width grows with the box,
 * draws the chosen shape and restores the painter. Start, Stop, Delete and Location also fill
 * their outline with the accent colour. drawMark paints a filled circle holding a down arrow over
 * a wave.
 */
#include "SkinGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace SkinGlyphs {
namespace {

// Round caps and joins give soft line ends and corners at small sizes.
QPen line(const QColor& ink, qreal width)
{
    QPen pen(ink, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Points on a 24-unit grid, as in common icon sets.
struct Grid {
    QRectF box;
    // x scales with the width and y with the height: in a 48 by 48 box at (10, 20), p(12, 6) is
    // (34, 32).
    QPointF p(qreal x, qreal y) const { return {box.left() + x * box.width() / 24, box.top() + y * box.height() / 24}; }
    // Lengths scale by the width alone, so circles stay round even in a box that is not square.
    qreal s(qreal v) const { return v * box.width() / 24; }
    // The corner is placed on the grid; the size uses the width scale for both sides.
    QRectF r(qreal x, qreal y, qreal w, qreal h) const { return QRectF(p(x, y), QSizeF(s(w), s(h))); }
};

// The head's two strokes end 5 units back and 5 to each side; arrowDown(3, 15) draws them through
// (7, 10), (12, 15) and (17, 10).
void arrowDown(QPainter& g, const Grid& at, qreal top, qreal bottom)
{
    g.drawLine(at.p(12, top), at.p(12, bottom));
    g.drawPolyline(QPolygonF{at.p(7, bottom - 5), at.p(12, bottom), at.p(17, bottom - 5)});
}

void guide(QPainter& g, const Grid& at)
{
    // An open book.
    QPainterPath left;
    // Both pages start and end on the spine, from (12, 6) down to (12, 20).
    left.moveTo(at.p(12, 6));
    left.cubicTo(at.p(9, 4), at.p(5, 4), at.p(2.5, 5));
    left.lineTo(at.p(2.5, 19));
    left.cubicTo(at.p(5, 18), at.p(9, 18), at.p(12, 20));
    QPainterPath right;
    right.moveTo(at.p(12, 6));
    right.cubicTo(at.p(15, 4), at.p(19, 4), at.p(21.5, 5));
    right.lineTo(at.p(21.5, 19));
    right.cubicTo(at.p(19, 18), at.p(15, 18), at.p(12, 20));
    g.drawPath(left);
    g.drawPath(right);
    g.drawLine(at.p(12, 6), at.p(12, 20));
}

void download(QPainter& g, const Grid& at)
{
    arrowDown(g, at, 3, 15);
    g.drawPolyline(QPolygonF{at.p(3, 15), at.p(3, 20), at.p(21, 20), at.p(21, 15)});
}

void convert(QPainter& g, const Grid& at)
{
    // Two arrows point opposite ways: the upper one to the right, the lower one to the left.
    g.drawLine(at.p(4, 8), at.p(19, 8));
    g.drawPolyline(QPolygonF{at.p(15, 4), at.p(19, 8), at.p(15, 12)});
    g.drawLine(at.p(20, 16), at.p(5, 16));
    g.drawPolyline(QPolygonF{at.p(9, 12), at.p(5, 16), at.p(9, 20)});
}

void options(QPainter& g, const Grid& at)
{
    // A gear: eight teeth around a ring.
    const QPointF c = at.p(12, 12);
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        // The teeth sit every 45 degrees and run outward from the ring's radius of 7 to 9.5 units.
        const qreal a = i * std::numbers::pi / 4;
        const QPointF dir(std::cos(a), std::sin(a));
        teeth.moveTo(c + dir * at.s(7));
        teeth.lineTo(c + dir * at.s(9.5));
    }
    QPen pen = g.pen();
    // The teeth use a pen 1.6 times as thick; the previous pen is put back for the rings.
    const QPen thick = line(pen.color(), pen.widthF() * 1.6);
    g.setPen(thick);
    g.drawPath(teeth);
    g.setPen(pen);
    g.drawEllipse(c, at.s(7), at.s(7));
    g.drawEllipse(c, at.s(2.8), at.s(2.8));
}

void tutorial(QPainter& g, const Grid& at)
{
    // A question mark in a ring: help from the web site.
    g.drawEllipse(at.p(12, 12), at.s(9.5), at.s(9.5));
    QPainterPath q;
    q.moveTo(at.p(9, 9.5));
    q.cubicTo(at.p(9, 6), at.p(15, 6), at.p(15, 9.5));
    q.cubicTo(at.p(15, 12), at.p(12, 12), at.p(12, 14.5));
    g.drawPath(q);
    // Brush and pen change for the filled dot, so the painter state is saved and restored around
    // it.
    g.save();
    g.setBrush(g.pen().color());
    g.setPen(Qt::NoPen);
    g.drawEllipse(at.p(12, 18), at.s(1.3), at.s(1.3));
    g.restore();
}

void sites(QPainter& g, const Grid& at)
{
    // A globe.
    const QPointF c = at.p(12, 12);
    g.drawEllipse(c, at.s(9.5), at.s(9.5));
    // The narrow ellipse, 4 units across and full height, draws a meridian.
    g.drawEllipse(c, at.s(4), at.s(9.5));
    g.drawLine(at.p(2.5, 12), at.p(21.5, 12));
    g.drawLine(at.p(4, 7), at.p(20, 7));
    g.drawLine(at.p(4, 17), at.p(20, 17));
}

void start(QPainter& g, const Grid& at, const QColor& accent)
{
    QPainterPath tri;
    tri.moveTo(at.p(7, 4));
    tri.lineTo(at.p(20, 12));
    tri.lineTo(at.p(7, 20));
    tri.closeSubpath();
    // The shape is filled first and outlined after, so the ink outline lies on top of the accent
    // fill.
    g.fillPath(tri, accent);
    g.drawPath(tri);
}

void stop(QPainter& g, const Grid& at, const QColor& accent)
{
    QPainterPath sq;
    sq.addRoundedRect(at.r(5, 5, 14, 14), at.s(2), at.s(2));
    g.fillPath(sq, accent);
    g.drawPath(sq);
}

void remove(QPainter& g, const Grid& at, const QColor& accent)
{
    // A waste bin.
    QPainterPath bin;
    bin.moveTo(at.p(6, 7));
    bin.lineTo(at.p(7, 21));
    bin.lineTo(at.p(17, 21));
    bin.lineTo(at.p(18, 7));
    bin.closeSubpath();
    g.fillPath(bin, accent);
    g.drawPath(bin);
    g.drawLine(at.p(3.5, 7), at.p(20.5, 7));
    g.drawPolyline(QPolygonF{at.p(9, 7), at.p(9.5, 3.5), at.p(14.5, 3.5), at.p(15, 7)});
    g.drawLine(at.p(10, 11), at.p(10, 17));
    g.drawLine(at.p(14, 11), at.p(14, 17));
}

void location(QPainter& g, const Grid& at, const QColor& accent)
{
    // A folder.
    QPainterPath folder;
    folder.moveTo(at.p(2.5, 6));
    folder.lineTo(at.p(9, 6));
    folder.lineTo(at.p(11, 8.5));
    folder.lineTo(at.p(21.5, 8.5));
    folder.lineTo(at.p(21.5, 19.5));
    folder.lineTo(at.p(2.5, 19.5));
    folder.closeSubpath();
    g.fillPath(folder, accent);
    g.drawPath(folder);
    g.drawLine(at.p(2.5, 11), at.p(21.5, 11));
}

} // namespace

void draw(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink, const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The pen width is a thirteenth of the box width, at least 1.2: a 26-pixel box gives 2, a
    // 13-pixel box gives 1.2.
    painter.setPen(line(ink, qMax<qreal>(1.2, box.width() / 13)));
    const Grid at{box};
    switch (glyph) {
    case Glyph::Guide: guide(painter, at); break;
    case Glyph::Download: download(painter, at); break;
    case Glyph::Convert: convert(painter, at); break;
    case Glyph::Options: options(painter, at); break;
    case Glyph::Tutorial: tutorial(painter, at); break;
    case Glyph::Sites: sites(painter, at); break;
    case Glyph::Start: start(painter, at, accent); break;
    case Glyph::Stop: stop(painter, at, accent); break;
    case Glyph::Delete: remove(painter, at, accent); break;
    case Glyph::Location: location(painter, at, accent); break;
    // Minimize and Close are plain lines and are drawn here directly.
    case Glyph::Minimize: painter.drawLine(at.p(6, 16), at.p(18, 16)); break;
    case Glyph::Close:
        painter.drawLine(at.p(6, 6), at.p(18, 18));
        painter.drawLine(at.p(18, 6), at.p(6, 18));
        break;
    }
    // Restoring leaves the caller's painter exactly as it was before the call.
    painter.restore();
}

void drawMark(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The circle is shrunk by half a pixel on each side.
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const Grid at{box};
    // This pen is relatively thicker, a ninth of the width and at least 1.5; a 18-pixel box gives
    // 2.
    painter.setPen(line(ink, qMax<qreal>(1.5, box.width() / 9)));
    painter.setBrush(Qt::NoBrush);
    // The arrow runs from 4.5 to 14, with its head through (7, 9), (12, 14) and (17, 9).
    arrowDown(painter, at, 4.5, 14);
    QPainterPath wave;
    // The wave spans 4.5 to 19.5 at height 18: its first curve rises toward 15.5 and its second
    // dips toward 20.5.
    wave.moveTo(at.p(4.5, 18));
    wave.cubicTo(at.p(7, 15.5), at.p(9.5, 15.5), at.p(12, 18));
    wave.cubicTo(at.p(14.5, 20.5), at.p(17, 20.5), at.p(19.5, 18));
    painter.drawPath(wave);
    painter.restore();
}

} // namespace SkinGlyphs
