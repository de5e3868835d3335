#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Small text operations of the detection core. Texts are bytes, one byte one character;
// letter case is ASCII only.
namespace TextScan {

// The 0-based position of the first occurrence of word at or after from, or npos. The
// rules search every packet text many times: this checks the last character before the
// whole comparison, which spares most calls of the comparison on ordinary text.
inline std::size_t find(std::string_view text, std::string_view word, std::size_t from = 0)
{
    const std::size_t n = word.size();
    if (n == 0)
        return from <= text.size() ? from : std::string_view::npos;
    if (text.size() < n || from > text.size() - n)
        return std::string_view::npos;
    const char* p = text.data() + from;
    const char* const lastStart = text.data() + (text.size() - n);
    while (p <= lastStart) {
        p = static_cast<const char*>(std::memchr(p, word[0], std::size_t(lastStart - p) + 1));
        if (!p)
            return std::string_view::npos;
        if (p[n - 1] == word[n - 1] && std::memcmp(p + 1, word.data() + 1, n - 1) == 0)
            return std::size_t(p - text.data());
        ++p;
    }
    return std::string_view::npos;
}

inline bool contains(std::string_view text, std::string_view word)
{
    return find(text, word) != std::string_view::npos;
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
