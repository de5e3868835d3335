#include "AvformatRules.h"

#include <cctype>
#include <cstdio>
#include <set>

namespace avformat {
namespace {

// Options of the converter command line that take a value.
const std::set<std::string_view>& valueOptions()
{
    static const std::set<std::string_view> options{
        "-i", "-b", "-r", "-s", "-vcodec", "-vtag", "-aspect", "-bt", "-f", "-target", "-bufsize",
        "-g", "-qscale", "-maxrate", "-acodec", "-atag", "-ab", "-ar", "-ac", "-vf", "-c:a", "-c:v"};
    return options;
}

bool isAudioCodecOption(std::string_view option)
{
    return option == "-acodec" || option == "-c:a" || option == "-codec:a";
}

std::string translateAudioCodec(const std::string& codec, bool hasAmrEncoder)
{
    if (codec == "libfaac")
        return "aac";
    if (codec == "libamr_nb")
        return hasAmrEncoder ? "libopencore_amrnb" : "aac";
    return codec;
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reads digits at pos; returns how many.
std::size_t digitsAt(std::string_view text, std::size_t pos)
{
    std::size_t n = 0;
    while (pos + n < text.size() && isDigit(text[pos + n]))
        ++n;
    return n;
}

long long numberOf(std::string_view digits)
{
    long long value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Parses "[-]H+:MM:SS.f+" at pos. On success gives the seconds text and the length read.
bool clockToSeconds(std::string_view text, std::size_t pos, std::string& seconds, std::size_t& length)
{
    std::size_t p = pos;
    const bool negative = p < text.size() && text[p] == '-';
    if (negative)
        ++p;
    const std::size_t hours = digitsAt(text, p);
    if (hours == 0 || hours > 9)
        return false;
    const long long h = numberOf(text.substr(p, hours));
    p += hours;
    if (p >= text.size() || text[p] != ':' || digitsAt(text, p + 1) != 2)
        return false;
    const long long m = numberOf(text.substr(p + 1, 2));
    p += 3;
    if (p >= text.size() || text[p] != ':' || digitsAt(text, p + 1) != 2)
        return false;
    const long long s = numberOf(text.substr(p + 1, 2));
    p += 3;
    long long centis = 0;
    if (p < text.size() && text[p] == '.') {
        const std::size_t fraction = digitsAt(text, p + 1);
        if (fraction == 0)
            return false;
        const std::string_view f = text.substr(p + 1, fraction);
        centis = (f[0] - '0') * 10 + (fraction > 1 ? f[1] - '0' : 0);
        p += 1 + fraction;
    }
    const long long total = ((h * 60 + m) * 60 + s) * 100 + centis;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", negative && total != 0 ? "-" : "", total / 100,
                  total % 100);
    seconds = buffer;
    length = p - pos;
    return true;
}

} // namespace

bool wantsAmrEncoder(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (isAudioCodecOption(arguments[i]) && arguments[i + 1] == "libamr_nb")
            return true;
    }
    return false;
}

std::vector<std::string> translateArguments(const std::vector<std::string>& arguments, bool hasAmrEncoder)
{
    std::vector<std::string> out;
    out.reserve(arguments.size() + 1);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "-sameq")
            continue;
        if (word == "-deinterlace") {
            out.push_back("-vf");
            out.push_back("yadif");
            continue;
        }
        out.push_back(word);
        if (!valueOptions().contains(word) || i + 1 >= arguments.size())
            continue;
        std::string value = arguments[++i];
        if (isAudioCodecOption(word))
            value = translateAudioCodec(value, hasAmrEncoder);
        else if (word == "-f" && value == "aac")
            value = "adts";
        out.push_back(std::move(value));
    }
    return out;
}

std::string rewriteProgressRecord(std::string_view record)
{
    static constexpr std::string_view marker = "time=";
    std::string out;
    out.reserve(record.size());
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = record.find(marker, from);
        if (at == std::string_view::npos)
            break;
        const std::size_t valueAt = at + marker.size();
        out.append(record.substr(from, valueAt - from));
        std::string seconds;
        std::size_t length = 0;
        if (clockToSeconds(record, valueAt, seconds, length)) {
            out += seconds;
            from = valueAt + length;
        } else {
            from = valueAt;
        }
    }
    out.append(record.substr(from));
    return out;
}

std::vector<std::string> RecordSplitter::feed(std::string_view bytes)
{
    m_pending.append(bytes);
    std::vector<std::string> records;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = m_pending.find_first_of("\r\n", start);
        if (end == std::string::npos)
            break;
        std::size_t next = end + 1;
        // A CR LF that arrived together stays one record; a CR is never held back waiting
        // for an LF, so a progress record goes on at once.
        if (m_pending[end] == '\r' && next < m_pending.size() && m_pending[next] == '\n')
            ++next;
        records.push_back(m_pending.substr(start, next - start));
        start = next;
    }
    m_pending.erase(0, start);
    if (m_pending.size() > MaxPending) {
        records.push_back(m_pending);
        m_pending.clear();
    }
    return records;
}

std::string RecordSplitter::finish()
{
    std::string rest;
    rest.swap(m_pending);
    return rest;
}

} // namespace avformat
