#include "HandOffLine.h"

#include <cstdio>

namespace {

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(b));
            out += escaped;
        }
    }
    out += '"';
}

} // namespace

std::string HandOffLine(std::string_view url, std::string_view playPath)
{
    std::string line = "{\"url\": ";
    appendJsonString(line, url);
    line += ", \"playPath\": ";
    appendJsonString(line, playPath);
    line += "}\n";
    return line;
}
