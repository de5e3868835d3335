#pragma once

#include "monitor/TickClock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The streams seen in the last minutes, so that their segments are never offered as items
// of their own: a segment is an address with a segment's name in the folder of a recent
// stream or below it, or any address in a folder that a read playlist took its segments
// from. Each sighting of a segment keeps its stream recent while it is being fetched.
class RecentStreams {
public:
    static constexpr std::uint32_t KeepMilliseconds = 5 * 60 * 1000;
    static constexpr std::size_t MaxFolders = 64;

    explicit RecentStreams(TickClock clock = SteadyTicks);

    // A playlist or manifest address was seen.
    void Seen(std::string_view streamUrl);
    // A read playlist names this segment address.
    void SeenSegment(std::string_view segmentUrl);
    // True for a segment of a recent stream.
    bool IsSegmentOfRecent(std::string_view url);

private:
    struct Folder {
        std::string prefix;
        bool anyName = false; // from a read playlist: every address in it is a segment
        std::uint32_t seen = 0;
    };
    void remember(std::string prefix, bool anyName);
    bool recent(const Folder& f, std::uint32_t now) const;

    TickClock m_clock;
    std::vector<Folder> m_folders;
};
