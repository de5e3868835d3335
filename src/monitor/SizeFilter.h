#pragma once

#include "monitor/CQueueCurrency.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The options the size filter reads at every call.
struct SizeFilterOptions {
    bool AdFilter = true;
    double MinSeconds = 8; // the minimum playing time of a real video
};

// Decides, once the size of a detected item is known, whether its new-download dialog
// opens: items not above the threshold are dropped (advertisements, pictures), and so is
// an item whose size equals that of an item checked less than 8 seconds ago. Sizes are
// currency values (the byte count times 10,000); UnknownSize stands for an item whose
// size cannot be known (an RTMP stream).
class SizeFilter {
public:
    static constexpr std::int64_t Scale = 10000;
    static constexpr std::int64_t UnknownSize = -1 * Scale;
    static constexpr std::int64_t VideoBytesPerSecond = 59733;
    static constexpr std::int64_t AudioBytesPerSecond = 7168;
    static constexpr std::int64_t ThresholdWithoutAdFilter = 204800;
    static constexpr std::uint32_t RepeatMilliseconds = 8000;
    static constexpr std::int32_t RecentSizes = 3;

    explicit SizeFilter(TickClock clock = SteadyTicks);

    // JudgeFileSize: the caption for the dialog's lblFileSize when the dialog is to open
    // (the size is then remembered as a recent one), nothing when the item is dropped.
    std::optional<std::string> JudgeFileSize(std::int64_t FileSize, std::string_view strURL,
                                             const SizeFilterOptions& options);

    // The size an item must exceed, as a currency value: with the ad filter, the byte
    // rate (audio for addresses whose extension is "mp3" or "wma") times the minimum
    // seconds; without it, 204800 bytes.
    static std::int64_t Threshold(std::string_view strURL, const SizeFilterOptions& options);

    // "File Size:" then the megabytes with two decimals and "MB", or "File Size:unknown".
    static std::string FileSizeText(std::int64_t FileSize);

    const CQueueCurrency& Queue() const { return m_queue; }

private:
    CQueueCurrency m_queue;
};
