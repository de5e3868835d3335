#include "monitor/BrowserRecordRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Verdict = BrowserRecordRules::Verdict;

BrowserRecord media(std::string url, std::string contentType = "video/mp4", std::int64_t length = 5'000'000)
{
    BrowserRecord r;
    r.url = std::move(url);
    r.status = 200;
    r.type = "media";
    r.pageUrl = "https://www.quillfen.com/watch/1";
    r.response.contentType = std::move(contentType);
    r.response.contentLength = length;
    return r;
}

// A media element's first request: a range from 0, answered with 206 and the whole size.
BrowserRecord ranged(std::string url, std::string contentRange, std::int64_t pieceLength = 65536)
{
    BrowserRecord r = media(std::move(url), "video/mp4", pieceLength);
    r.status = 206;
    r.response.contentRange = std::move(contentRange);
    return r;
}

BrowserRecord elsewhere(BrowserRecord r)
{
    r.pageUrl = "https://news.example.org/";
    return r;
}

BrowserRecord userAsked(std::string url, std::string pageUrl = "https://blog.example.net/")
{
    BrowserRecord r;
    r.url = std::move(url);
    r.pageUrl = std::move(pageUrl);
    r.user = true;
    return r;
}

struct Step {
    BrowserRecord record;
    Verdict verdict;
    const char* caption = nullptr; // the offer's size caption; nullptr: a probe is needed
    std::uint32_t at = 0;          // the clock when the record comes
    bool stream = false;           // offered for a read of its playlist
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* sites = "quillfen";
    bool engine = true;
    bool adFilter = true;
};

class BrowserRules : public ::testing::TestWithParam<Case> {};

TEST_P(BrowserRules, JudgeRecordsLikeThePacketPath)
{
    const Case& c = GetParam();
    std::uint32_t now = 0;
    DetectionRules rules;
    rules.SetSites(c.sites);
    rules.SetEnableVideoMonitor(c.engine);
    SizeFilter sizeFilter([&] { return now; });
    BrowserRecordRules browser(rules, sizeFilter);
    std::vector<BrowserOffer> offers;
    browser.SetHandOff([&](const BrowserOffer& offer) { offers.push_back(offer); });
    SizeFilterOptions options;
    options.AdFilter = c.adFilter;

    std::size_t expectedOffers = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("record " + std::to_string(i) + " " + step.record.url);
        now = step.at;
        EXPECT_EQ(browser.OnRecord(step.record, options), step.verdict);
        if (step.verdict != Verdict::Offered) {
            EXPECT_EQ(offers.size(), expectedOffers);
            continue;
        }
        ASSERT_EQ(offers.size(), ++expectedOffers);
        const BrowserOffer& offer = offers.back();
        EXPECT_EQ(offer.record.url, step.record.url);
        EXPECT_EQ(offer.record.request, step.record.request);
        EXPECT_EQ(offer.stream, step.stream);
        if (step.caption)
            EXPECT_EQ(offer.sizeCaption, std::string(step.caption));
        else
            EXPECT_EQ(offer.sizeCaption, std::nullopt);
    }
}

const std::string Cdn = "https://cdn.quillfen.com/v/";

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserRules,
    ::testing::Values(
        Case{"media by content type, size from Content-Length",
             {{media(Cdn + "stream?id=9", "video/webm", 5'242'880), Verdict::Offered, "File Size:5.00MB"},
              {media(Cdn + "song", "audio/mpeg", 1'048'576), Verdict::Offered, "File Size:1.00MB"},
              {media(Cdn + "page", "text/plain"), Verdict::NotMedia}}},
        Case{"media by monitored file type, the content type saying nothing",
             {{media(Cdn + "clip.FLV?sig=1", "application/octet-stream", 2'097'152), Verdict::Offered,
               "File Size:2.00MB"},
              {media(Cdn + "clip.webm2", "application/octet-stream"), Verdict::NotMedia}}},
        Case{"a 206 answer tells the whole size in Content-Range, not Content-Length",
             {{ranged(Cdn + "a.mp4", "bytes 0-65535/10485760"), Verdict::Offered, "File Size:10.00MB"},
              {ranged(Cdn + "b.mp4", "bytes 0-65535/*"), Verdict::Offered, nullptr}}},
        Case{"an unknown size is offered for a probe",
             {{[] {
                   BrowserRecord r = media(Cdn + "live.mp4");
                   r.response.contentLength.reset();
                   return r;
               }(),
               Verdict::Offered, nullptr}}},
        Case{"the site word may be in the media address or in the page address only",
             {{elsewhere(media(Cdn + "1.mp4")), Verdict::Offered, "File Size:4.77MB"},
              {media("https://media.cdn-host.net/2.mp4", "video/mp4", 6'000'000), Verdict::Offered,
               "File Size:5.72MB"},
              {elsewhere(media("https://media.cdn-host.net/3.mp4")), Verdict::OtherSite}}},
        Case{"every site with \"*\"",
             {{elsewhere(media("https://media.cdn-host.net/3.mp4")), Verdict::Offered, "File Size:4.77MB"}},
             "*"},
        Case{"a playlist is offered for a read whatever its size; its segments never",
             {{media(Cdn + "hls/master.m3u8?t=1", "application/vnd.apple.mpegurl", 600), Verdict::Offered, nullptr, 0, true},
              {media(Cdn + "hls/720p/seg-1.ts", "video/mp2t", 2'000'000), Verdict::StreamSegment},
              {media(Cdn + "hls/720p/init.mp4", "video/mp4", 900'000), Verdict::StreamSegment},
              {media("https://api.quillfen.com/play?id=3", "application/dash+xml", 900), Verdict::Offered, nullptr, 0, true},
              {media(Cdn + "other/seg-1.ts", "video/mp2t", 2'000'000), Verdict::Offered, "File Size:1.91MB"}},
             "quillfen",
             true,
             false},
        Case{"segments and small items fall to the size filter",
             {{media(Cdn + "seg-00001.ts", "video/mp2t", 400'000), Verdict::SizeFiltered},
              {ranged(Cdn + "ad.mp4", "bytes 0-1023/477864"), Verdict::SizeFiltered},
              {ranged(Cdn + "ok.mp4", "bytes 0-1023/477865"), Verdict::Offered, "File Size:0.46MB"},
              {media(Cdn + "tune.mp3", "audio/mpeg", 60'000), Verdict::Offered, "File Size:0.06MB"}}},
        Case{"without the ad filter the threshold is 204800 bytes",
             {{media(Cdn + "seg-00002.ts", "video/mp2t", 204'801), Verdict::Offered, "File Size:0.20MB"}},
             "quillfen",
             true,
             false},
        Case{"repeats: the same address twice in a row, the same size within 8 seconds",
             {{media(Cdn + "r.mp4"), Verdict::Offered, "File Size:4.77MB", 1000},
              {media(Cdn + "r.mp4"), Verdict::Repeat, nullptr, 1500},
              {media(Cdn + "s.mp4"), Verdict::SizeFiltered, nullptr, 2000},
              {media(Cdn + "t.mp4"), Verdict::Offered, "File Size:4.77MB", 20000}}},
        Case{"pages, scripts and pictures are never offered",
             {{media(Cdn + "poster.jpg", "video/mp4"), Verdict::Filtered},
              {media(Cdn + "player.html", "video/mp4"), Verdict::Filtered}}},
        Case{"the user's record skips the site test, the media test and the size filter",
             {{userAsked("https://files.example.net/get?id=4"), Verdict::Offered, nullptr},
              {[] {
                   BrowserRecord r = userAsked("https://files.example.net/small.mp4");
                   r.status = 200;
                   r.response.contentLength = 1000;
                   return r;
               }(),
               Verdict::Offered, "File Size:0.00MB"},
              {userAsked("https://files.example.net/index.html"), Verdict::Filtered}}},
        Case{"the user's record is still a repeat of the address just offered",
             {{media(Cdn + "u.mp4"), Verdict::Offered, "File Size:4.77MB"},
              {userAsked(Cdn + "u.mp4"), Verdict::Repeat}}},
        Case{"the engine switched off drops every record, the user's too",
             {{media(Cdn + "e.mp4"), Verdict::EngineOff}, {userAsked(Cdn + "e.mp4"), Verdict::EngineOff}},
             "quillfen",
             false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(BrowserRecordSize, RangeTotals)
{
    struct {
        const char* range;
        std::optional<std::int64_t> total;
    } cases[] = {
        {"bytes 0-1023/4096", 4096},
        {"BYTES 100-199/200", 200},
        {" bytes 0-0/1 ", 1},
        {"bytes 0-1023/*", std::nullopt},
        {"bytes */4096", 4096},
        {"bytes 0-1023/40x6", std::nullopt},
        {"items 0-1/2", std::nullopt},
        {"bytes 0-1/-5", std::nullopt},
        {"bytes 0-1/99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(BrowserRecord::RangeTotal(c.range), c.total);
    }
}

} // namespace
