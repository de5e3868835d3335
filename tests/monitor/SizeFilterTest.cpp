#include "monitor/CQueueCurrency.h"
#include "monitor/SizeFilter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int64_t bytes(std::int64_t n)
{
    return n * SizeFilter::Scale;
}

// A tick counter the test moves by hand.
struct FakeClock {
    std::uint32_t now = 0;
    TickClock clock()
    {
        return [this] { return now; };
    }
};

const SizeFilterOptions EightSeconds{true, 8};
const SizeFilterOptions FilterOff{false, 8};

} // namespace

TEST(SizeFilter, ThresholdIsAboveWhichItemsPass)
{
    struct Case {
        const char* name;
        SizeFilterOptions options;
        const char* url;
        std::int64_t threshold; // bytes
    };
    const Case cases[] = {
        {"video at 8 s", EightSeconds, "http://a.example/v.flv", 477864},
        {"mp3 at 8 s", EightSeconds, "http://a.example/s.mp3", 57344},
        {"wma in capitals", EightSeconds, "http://a.example/s.WMA", 57344},
        {"mp3 followed by a query is video", EightSeconds, "http://a.example/s.mp3?x=1", 477864},
        {"no dot at all", EightSeconds, "mp3", 57344},
        {"filter off", FilterOff, "http://a.example/s.mp3", 204800},
        {"filter off, video", FilterOff, "http://a.example/v.flv", 204800},
        {"1 s", {true, 1}, "http://a.example/v", 59733},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SizeFilter::Threshold(c.url, c.options), bytes(c.threshold));
        SizeFilter filter;
        EXPECT_FALSE(filter.JudgeFileSize(bytes(c.threshold), c.url, c.options));
        EXPECT_TRUE(filter.JudgeFileSize(bytes(c.threshold) + 1, c.url, c.options));
    }
    // Fractional seconds are rounded to currency: 2.5 s of audio.
    EXPECT_EQ(SizeFilter::Threshold("a.mp3", {true, 2.5}), bytes(17920));
    EXPECT_EQ(SizeFilter::Threshold("a.flv", {true, 0.00001}), 5973);
}

TEST(SizeFilter, SizeZeroIsDroppedAndTheLaterRealSizeJudgedAgain)
{
    SizeFilter filter;
    EXPECT_FALSE(filter.JudgeFileSize(0, "http://a.example/v.flv", EightSeconds));
    EXPECT_EQ(filter.JudgeFileSize(bytes(5 * 1024 * 1024), "http://a.example/v.flv", EightSeconds),
              "File Size:5.00MB");
}

TEST(SizeFilter, RepeatedSizesWithinEightSecondsOpenOneDialog)
{
    FakeClock t{100000};
    SizeFilter filter(t.clock());
    const std::int64_t size = bytes(1000000);
    EXPECT_EQ(filter.JudgeFileSize(size, "http://a.example/1.flv", EightSeconds), "File Size:0.95MB");
    t.now += 7999;
    EXPECT_FALSE(filter.JudgeFileSize(size, "http://a.example/2.flv", EightSeconds));
    // The dropped check restamped the slots: 8 s are counted from it.
    t.now += 7999;
    EXPECT_FALSE(filter.JudgeFileSize(size, "http://a.example/3.flv", EightSeconds));
    t.now += 8000;
    EXPECT_TRUE(filter.JudgeFileSize(size, "http://a.example/4.flv", EightSeconds));
    // Another size at once is no repeat.
    EXPECT_TRUE(filter.JudgeFileSize(size + bytes(1), "http://a.example/5.flv", EightSeconds));
}

TEST(SizeFilter, UnknownSizesAreOfferedButTwoInARowAreOne)
{
    FakeClock t{5000};
    SizeFilter filter(t.clock());
    EXPECT_EQ(filter.JudgeFileSize(SizeFilter::UnknownSize, "rtmp://h/app/a", EightSeconds), "File Size:unknown");
    t.now += 3000;
    EXPECT_FALSE(filter.JudgeFileSize(SizeFilter::UnknownSize, "rtmp://h/app/b", EightSeconds));
    t.now += 8000;
    EXPECT_EQ(filter.JudgeFileSize(SizeFilter::UnknownSize, "rtmp://h/app/c", FilterOff), "File Size:unknown");
}

TEST(SizeFilter, RepeatTestAcrossTheTickWrap)
{
    FakeClock t{0xFFFFF000u};
    SizeFilter filter(t.clock());
    const std::int64_t size = bytes(9000000);
    EXPECT_TRUE(filter.JudgeFileSize(size, "http://a.example/1.flv", EightSeconds));
    t.now = 0x00000F00u; // 7936 ms later
    EXPECT_FALSE(filter.JudgeFileSize(size, "http://a.example/2.flv", EightSeconds));
    t.now += 8000;
    EXPECT_TRUE(filter.JudgeFileSize(size, "http://a.example/3.flv", EightSeconds));
}

TEST(SizeFilter, OnlyTheLastThreeSizesCount)
{
    FakeClock t{1000};
    SizeFilter filter(t.clock());
    for (std::int64_t mb : {10, 11, 12, 13})
        EXPECT_TRUE(filter.JudgeFileSize(bytes(mb << 20), "http://a.example/v.flv", EightSeconds));
    EXPECT_TRUE(filter.JudgeFileSize(bytes(10 << 20), "http://a.example/v.flv", EightSeconds));
    EXPECT_FALSE(filter.JudgeFileSize(bytes(12 << 20), "http://a.example/v.flv", EightSeconds));
}

TEST(SizeFilter, FileSizeText)
{
    struct Case {
        std::int64_t raw;
        const char* text;
    };
    const Case cases[] = {
        {SizeFilter::UnknownSize, "File Size:unknown"},
        {bytes(1000000), "File Size:0.95MB"},
        {bytes(12939428), "File Size:12.34MB"},
        {bytes(5242), "File Size:0.00MB"},
        {bytes(5243), "File Size:0.01MB"},       // just above half a hundredth
        {bytes(5242) + 8800, "File Size:0.01MB"}, // exactly half rounds up
        {bytes(1048576) * 1024 * 1024, "File Size:1048576.00MB"},
        {0, "File Size:0.00MB"},
        {bytes(-2 * 1048576), "File Size:-2.00MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(SizeFilter::FileSizeText(c.raw), c.text);
    }
}

TEST(CQueueCurrency, ValuesMoveTowardsSlotOneAndCursorReadsRestamp)
{
    FakeClock t{100};
    CQueueCurrency queue(t.clock());
    EXPECT_EQ(queue.Peek(0), 0); // no slots yet
    queue.Create(3);
    EXPECT_EQ(queue.Count(), 3);
    queue.Push(11);
    t.now = 200;
    queue.Push(22);
    EXPECT_EQ(queue.Peek(1), 0);
    EXPECT_EQ(queue.Peek(2), 11);
    EXPECT_EQ(queue.Peek(3), 22);
    EXPECT_EQ(queue.ElapsedTime(), 0u); // indexed reads leave it alone

    // Stamps stay with their slots: slot 3 was stamped at 200, slots 1 and 2 never.
    t.now = 1000;
    EXPECT_EQ(queue.Peek(0), 0);
    EXPECT_EQ(queue.ElapsedTime(), 1000u);
    EXPECT_EQ(queue.Peek(-1), 11);
    EXPECT_EQ(queue.ElapsedTime(), 1000u);
    EXPECT_EQ(queue.Peek(4), 22);
    EXPECT_EQ(queue.ElapsedTime(), 800u);
    // Back at slot 1, which the first read stamped at 1000.
    t.now = 1500;
    EXPECT_EQ(queue.Peek(0), 0);
    EXPECT_EQ(queue.ElapsedTime(), 500u);

    queue.Create(2);
    EXPECT_EQ(queue.Peek(1), 0);
    EXPECT_EQ(queue.Peek(2), 0);
}
