#pragma once

#include <QString>

// Rules the options window applies while the user edits.
namespace EditRules {

// Reads a number the lenient way: leading blanks, an optional sign, digits and an optional
// fraction; anything after that is ignored, and a text without a number reads as 0.
double lenientNumber(const QString& text);

constexpr int MinSecondsLow = 1;
constexpr int MinSecondsHigh = 200;

// Whether the minimum seconds text may stand; otherwise it is put back to its default.
bool acceptsMinSeconds(const QString& text);

} // namespace EditRules
