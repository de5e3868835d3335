#include "monitor/SizeFilter.h"

#include "monitor/TextScan.h"

#include <cmath>
#include <limits>

namespace {

// The lower-cased text after the last ".", or the whole text when it has none.
std::string extensionOf(std::string_view url)
{
    const auto dot = url.rfind('.');
    return TextScan::lowerAscii(dot == std::string_view::npos ? url : url.substr(dot + 1));
}

} // namespace

SizeFilter::SizeFilter(TickClock clock)
    : m_queue(std::move(clock))
{
    m_queue.Create(RecentSizes);
}

std::int64_t SizeFilter::Threshold(std::string_view strURL, const SizeFilterOptions& options)
{
    if (!options.AdFilter)
        return ThresholdWithoutAdFilter * Scale;
    const std::string extension = extensionOf(strURL);
    const std::int64_t rate = (extension == "mp3" || extension == "wma") ? AudioBytesPerSecond
                                                                         : VideoBytesPerSecond;
    const double threshold = std::nearbyint(double(rate) * options.MinSeconds * double(Scale));
    constexpr double largest = double(std::numeric_limits<std::int64_t>::max());
    if (!(threshold < largest))
        return std::isnan(threshold) ? 0 : std::numeric_limits<std::int64_t>::max();
    if (threshold <= -largest)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(threshold);
}

std::string SizeFilter::FileSizeText(std::int64_t FileSize)
{
    if (FileSize == UnknownSize)
        return "File Size:unknown";
    // Hundredths of a megabyte, halves rounded away from zero.
    constexpr __int128 unit = __int128(Scale) * 1024 * 1024;
    const bool negative = FileSize < 0;
    const __int128 magnitude = negative ? -__int128(FileSize) : __int128(FileSize);
    const auto hundredths = std::uint64_t((magnitude * 100 + unit / 2) / unit);
    std::string cents = std::to_string(hundredths % 100);
    if (cents.size() < 2)
        cents.insert(0, "0");
    return "File Size:" + std::string(negative && hundredths ? "-" : "")
        + std::to_string(hundredths / 100) + "." + cents + "MB";
}

std::optional<std::string> SizeFilter::JudgeFileSize(std::int64_t FileSize, std::string_view strURL,
                                                     const SizeFilterOptions& options)
{
    if (FileSize != UnknownSize && FileSize <= Threshold(strURL, options))
        return std::nullopt;
    // Every read restamps its slot, so a run of equal sizes keeps being dropped while
    // they come less than 8 seconds apart.
    for (std::int32_t i = 0; i < m_queue.Count(); ++i) {
        if (m_queue.Peek(0) == FileSize && m_queue.ElapsedTime() < RepeatMilliseconds)
            return std::nullopt;
    }
    m_queue.Push(FileSize);
    return FileSizeText(FileSize);
}
