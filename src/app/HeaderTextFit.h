#pragma once

#include <QString>

#include <functional>

// The text a header column shows in a column `width` pixels wide. Text is drawn
// 5 pixels in; a text that does not fit is cut from the right and ends in "...",
// and one that would shrink to a single character is not drawn (empty result).
QString fitHeaderText(const QString& text, int width, const std::function<int(const QString&)>& measure);
