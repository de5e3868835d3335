#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The line-drawn symbols of the skin, each drawn to fill box.
namespace SkinGlyphs {

enum class Glyph { Guide, Download, Convert, Options, Tutorial, Sites, Start, Stop, Delete, Location, Minimize, Close };

void draw(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink, const QColor& accent);

// The program's mark: a round badge with an arrow settling onto a wave.
void drawMark(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& ink);

} // namespace SkinGlyphs
