#include "monitor/RecentStreams.h"

#include "monitor/StreamAddress.h"
#include "monitor/TextScan.h"

#include <algorithm>

RecentStreams::RecentStreams(TickClock clock)
    : m_clock(std::move(clock))
{
}

bool RecentStreams::recent(const Folder& f, std::uint32_t now) const
{
    return std::uint32_t(now - f.seen) < KeepMilliseconds;
}

void RecentStreams::remember(std::string prefix, bool anyName)
{
    const std::uint32_t now = m_clock();
    std::erase_if(m_folders, [&](const Folder& f) { return !recent(f, now); });
    for (Folder& f : m_folders) {
        if (f.prefix == prefix && f.anyName == anyName) {
            f.seen = now;
            return;
        }
    }
    // A flood of addresses must not grow the list without end: the oldest goes.
    if (m_folders.size() >= MaxFolders)
        m_folders.erase(std::min_element(m_folders.begin(), m_folders.end(), [&](const Folder& a, const Folder& b) {
            return std::uint32_t(now - a.seen) > std::uint32_t(now - b.seen);
        }));
    m_folders.push_back({std::move(prefix), anyName, now});
}

void RecentStreams::Seen(std::string_view streamUrl)
{
    remember(StreamAddress::FolderOf(streamUrl), false);
}

void RecentStreams::SeenSegment(std::string_view segmentUrl)
{
    remember(StreamAddress::FolderOf(segmentUrl), true);
}

bool RecentStreams::IsSegmentOfRecent(std::string_view url)
{
    if (StreamAddress::IsStream(url))
        return false;
    const std::uint32_t now = m_clock();
    const std::string folder = StreamAddress::FolderOf(url);
    const bool segmentName = StreamAddress::IsSegment(url);
    for (Folder& f : m_folders) {
        if (!recent(f, now))
            continue;
        const bool match = f.anyName ? folder == f.prefix : segmentName && folder.starts_with(f.prefix);
        if (match) {
            f.seen = now;
            return true;
        }
    }
    return false;
}
