#pragma once

#include <QColor>

// The colours of the flat look shared by the drawn widgets and the skin pictures.
namespace WidgetTheme {

inline QColor accent() { return QColor(47, 111, 214); }       // buttons, bars, focus
inline QColor accentDark() { return QColor(28, 66, 140); }    // pressed, title strip
inline QColor accentLight() { return QColor(222, 233, 250); } // hover fill
inline QColor border() { return QColor(160, 176, 200); }
inline QColor text() { return QColor(30, 38, 52); }
inline QColor mutedText() { return QColor(140, 148, 160); }
inline QColor surface() { return QColor(255, 255, 255); }
inline QColor track() { return QColor(229, 234, 242); }

} // namespace WidgetTheme
