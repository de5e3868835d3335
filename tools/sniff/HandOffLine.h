#pragma once

#include <string>
#include <string_view>

// One hand-off as a line of JSON: {"url": "...", "playPath": "..."}. Texts are bytes,
// one byte one character: bytes outside printable ASCII are written as \u00XX.
std::string HandOffLine(std::string_view url, std::string_view playPath);
