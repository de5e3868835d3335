#include "monitor/BrowserRecord.h"

#include "monitor/TextScan.h"

#include <charconv>
#include <limits>

namespace {

// Sizes are handed on as currency values (bytes times 10,000); a larger count cannot be.
constexpr std::int64_t LargestSize = std::numeric_limits<std::int64_t>::max() / 10000;

std::optional<std::int64_t> sizeValue(std::int64_t bytes)
{
    if (bytes < 0 || bytes > LargestSize)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::int64_t> BrowserRecord::RangeTotal(std::string_view contentRange)
{
    const std::string_view value = TextScan::trimBlanks(contentRange);
    const auto slash = value.rfind('/');
    if (slash == std::string_view::npos || TextScan::lowerAscii(value.substr(0, 6)) != "bytes ")
        return std::nullopt;
    const std::string_view total = TextScan::trimBlanks(value.substr(slash + 1));
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(total.data(), total.data() + total.size(), bytes);
    if (error != std::errc() || end != total.data() + total.size())
        return std::nullopt;
    return sizeValue(bytes);
}

std::optional<std::int64_t> BrowserRecord::KnownSize() const
{
    if (!response.contentRange.empty())
        return RangeTotal(response.contentRange);
    if (status == 200 && response.contentLength)
        return sizeValue(*response.contentLength);
    return std::nullopt;
}
