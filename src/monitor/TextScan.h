#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text operations of the detection core. Texts are bytes, one byte one character;
// letter case is ASCII only.
namespace TextScan {

inline bool contains(std::string_view text, std::string_view word)
{
    return text.find(word) != std::string_view::npos;
}

// Blanks (spaces only) cut from both ends.
std::string_view trimBlanks(std::string_view text);

std::string lowerAscii(std::string_view text);

// The characters from 0-based `start`, at most `count` of them; empty past the end.
inline std::string_view mid(std::string_view text, std::size_t start, std::size_t count)
{
    return start >= text.size() ? std::string_view() : text.substr(start, count);
}

// The last `count` characters, or the whole text when it is shorter.
inline std::string_view right(std::string_view text, std::size_t count)
{
    return text.size() <= count ? text : text.substr(text.size() - count);
}

// The pieces between separators; an empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator);

// Reads a number the lenient way: blanks, tabs and line feeds are ignored wherever they
// stand; an optional sign, digits, an optional fraction and exponent; reading stops at the
// first character that cannot continue the number; nothing read gives 0.
double lenientNumber(std::string_view text);

} // namespace TextScan
