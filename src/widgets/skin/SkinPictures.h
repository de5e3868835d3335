#pragma once

#include "SkinGlyphs.h"

#include <QImage>
#include <QString>

// The pictures of the skin, drawn with QPainter.
namespace SkinPictures {

QImage background();
QImage guide();
// 16 x 16 at scale 1, 32 x 32 at scale 2.
QImage trayIcon(bool active, int scale);
QImage programIcon(int size);

enum class ButtonKind { Page, Job, Window };
// A strip of the normal, hover, pressed, checked and disabled looks.
QImage buttonStrip(ButtonKind kind, SkinGlyphs::Glyph glyph, const QString& caption, QSize frameSize);

} // namespace SkinPictures
