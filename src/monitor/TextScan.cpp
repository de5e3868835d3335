#include "monitor/TextScan.h"

#include <cstdint>
#include <cstdlib>

namespace TextScan {

std::string_view trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

double lenientNumber(std::string_view text)
{
    // Collect the characters that make the number, skipping the ignored ones, then let
    // strtod read them.
    std::string number;
    bool digits = false, point = false, exponent = false, expDigits = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        const bool isDigit = c >= '0' && c <= '9';
        if (isDigit) {
            (exponent ? expDigits : digits) = true;
        } else if ((c == '+' || c == '-') && (number.empty() || (exponent && number.back() == 'e'))) {
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits && !exponent) {
            exponent = true;
            c = 'e';
        } else {
            break;
        }
        number.push_back(c);
    }
    if (!digits)
        return 0.0;
    // Whole numbers, the usual case (ports, socket numbers), need no strtod.
    if (!point && !exponent && number.size() <= 16) {
        std::int64_t value = 0;
        for (char c : number) {
            if (c >= '0' && c <= '9')
                value = value * 10 + (c - '0');
        }
        return number[0] == '-' ? -double(value) : double(value);
    }
    // A dangling exponent ("12e", "12e+") reads as the number before it.
    if (exponent && !expDigits)
        number.erase(number.find('e'));
    return std::strtod(number.c_str(), nullptr);
}

} // namespace TextScan
