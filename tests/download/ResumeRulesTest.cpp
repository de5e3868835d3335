#include "download/ResumeRules.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using ResumeRules::Action;
using ResumeRules::ContentRange;

TEST(ContentRangeText, ReadsWhatServersSendAndRefusesTheRest)
{
    struct Case {
        const char* text;
        std::optional<std::array<qint64, 3>> range; // first, last, total
    };
    const Case cases[] = {
        {"bytes 100-199/1000", std::array<qint64, 3>{100, 199, 1000}},
        {" bytes 0-0/1 ", std::array<qint64, 3>{0, 0, 1}},
        {"bytes 100-199/*", std::array<qint64, 3>{100, 199, -1}},
        {"bytes */1000", std::array<qint64, 3>{-1, -1, 1000}},
        {"bytes */*", std::nullopt},
        {"bytes 200-100/1000", std::nullopt},
        {"bytes 100-1000/1000", std::nullopt}, // the last byte is past the end
        {"bytes -5-10/100", std::nullopt},
        {"bytes 1-2", std::nullopt},
        {"items 1-2/3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto range = ResumeRules::parseContentRange(c.text);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->first, (*c.range)[0]) << c.text;
            EXPECT_EQ(range->last, (*c.range)[1]) << c.text;
            EXPECT_EQ(range->total, (*c.range)[2]) << c.text;
        }
    }
}

TEST(IfRangeValidator, AStrongETagElseLastModified)
{
    EXPECT_EQ(ResumeRules::validatorOf("\"abc\"", "Sun, 13 Dec 2026 01:00:00 GMT"), "\"abc\"");
    EXPECT_EQ(ResumeRules::validatorOf("W/\"abc\"", "Sun, 13 Dec 2026 01:00:00 GMT"), "Sun, 13 Dec 2026 01:00:00 GMT");
    EXPECT_EQ(ResumeRules::validatorOf("W/\"abc\"", ""), "");
    EXPECT_EQ(ResumeRules::validatorOf("", ""), "");
}

TEST(AnswerToARangeRequest, DecidesHowThePartialFileGoesOn)
{
    const auto range = [](qint64 first, qint64 last, qint64 total) { return std::optional(ContentRange{first, last, total}); };
    struct Case {
        const char* name;
        int status;
        std::optional<ContentRange> range;
        qint64 offset;
        qint64 knownTotal;
        Action action;
    };
    const Case cases[] = {
        {"200 to a whole request", 200, std::nullopt, 0, -1, Action::WriteFromStart},
        {"200 to a range: ignored or changed", 200, std::nullopt, 500, 1000, Action::WriteFromStart},
        {"206 from the offset", 206, range(500, 999, 1000), 500, 1000, Action::Append},
        {"206 when the total was unknown", 206, range(500, 999, 1000), 500, -1, Action::Append},
        {"206 from elsewhere", 206, range(400, 999, 1000), 500, 1000, Action::StartOver},
        {"206 of another total", 206, range(500, 1499, 1500), 500, 1000, Action::StartOver},
        {"206 without the rest", 206, range(500, 599, 1000), 500, 1000, Action::StartOver},
        {"206 without a range", 206, std::nullopt, 500, 1000, Action::StartOver},
        {"206 to a whole request from elsewhere", 206, range(5, 9, 10), 0, -1, Action::Fail},
        {"416 on a complete file", 416, std::nullopt, 1000, 1000, Action::CompleteFromPartial},
        {"416 stating the file's size", 416, range(-1, -1, 1000), 1000, -1, Action::CompleteFromPartial},
        {"416 on a file of another size", 416, range(-1, -1, 900), 1000, 1000 + 1, Action::StartOver},
        {"416 to a whole request", 416, std::nullopt, 0, -1, Action::Fail},
        {"500", 500, std::nullopt, 500, 1000, Action::Retry},
        {"503", 503, std::nullopt, 0, -1, Action::Retry},
        {"404", 404, std::nullopt, 500, 1000, Action::Fail},
        {"429", 429, std::nullopt, 0, -1, Action::Fail},
        {"304 without a target", 304, std::nullopt, 0, -1, Action::Fail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResumeRules::judge(c.status, c.range, c.offset, c.knownTotal), c.action) << c.name;
}

TEST(FailureText, StatusAndTheServersText)
{
    EXPECT_EQ(ResumeRules::statusReason(404, "Not Found"), "404 Not Found");
    EXPECT_EQ(ResumeRules::statusReason(500, " "), "500");
}

} // namespace
