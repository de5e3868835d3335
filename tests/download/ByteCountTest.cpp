#include "download/ByteCount.h"
#include "download/RtmpProgressText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ByteCount, ReadsDecimalTextExactly)
{
    struct Case {
        const char* text;
        std::optional<qint64> raw;
    };
    const Case cases[] = {
        {"1234.567", 12345670},
        {" 200.5 ", 2005000},
        {"5000", 50000000},
        {"0.00005", 0},          // a tie goes to the even neighbour
        {"0.00015", 2},
        {"0.000051", 1},         // above the tie
        {"1.23456", 12346},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
        {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ByteCount::fromDecimalText(QString::fromLatin1(c.text));
        SCOPED_TRACE(c.text);
        ASSERT_EQ(got.has_value(), c.raw.has_value());
        if (got) {
            EXPECT_EQ(got->raw, *c.raw);
        }
    }
}

TEST(ByteCount, KilobytesBecomeBytesWithTheirFraction)
{
    EXPECT_EQ(ByteCount::fromDecimalText(u"1234.5")->times(1024), ByteCount::fromWhole(1264128));
    EXPECT_EQ(ByteCount::fromDecimalText(u"0.001")->times(1024).toString(), "1.024");
    EXPECT_EQ(ByteCount::fromRaw(-5000).toString(), "-0.5");
}

TEST(ByteCount, AverageRateRoundsHalvesToEven)
{
    struct Case {
        qint64 bytes;
        quint32 ms;
        qint32 previous;
        qint32 rate;
    };
    const Case cases[] = {
        {1000000, 2000, 0, 500},
        {5, 2, 0, 2},     // 2.5
        {7, 2, 0, 4},     // 3.5
        {11, 4, 0, 3},    // 2.75
        {9, 4, 0, 2},     // 2.25
        {123, 0, 42, 42}, // no millisecond has passed: the old value stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(averageRate(ByteCount::fromWhole(c.bytes), c.ms, c.previous), c.rate);
    }
    // Kilobytes with a fraction: 1.5 kB in 1 ms is 1536 bytes per ms.
    EXPECT_EQ(averageRate(ByteCount::fromDecimalText(u"1.5")->times(1024), 1, 0), 1536);
}

TEST(RtmpProgressText, ReadsTheLastSizeAfterTheLastCarriageReturn)
{
    struct Case {
        const char* chunk;
        const char* kiloBytes;
        bool complete;
    };
    const Case cases[] = {
        {"\r1234.567 kB / 12.34 sec (5.6%)", "1234.567", false},
        {"\r100.0 kB / 1.0 sec\r200.5 kB / 2.0 sec", "200.5", false},
        {"Starting download at: 0.000 kB", "0", false},                      // no carriage return before it
        {"RTMPDump v2.4\n(c) 2010", "0", false},                           // the banner
        {"\r5000.000 kB / 20.00 sec\nDownload complete\n", "5000", true},
        {"\r12.5 KB / 1 sec\nDOWNLOAD COMPLETE", "12.5", true},             // any case
        {"download complete\n", "0", true},
        {"\rabc kB / 1.0 sec", "0", false},                                 // not a number
        {"\r1.0 kB / 1 sec\r2.0", "1", false},                              // a cut-off line after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const RtmpChunkReport report = readRtmpChunk(QString::fromLatin1(c.chunk));
        EXPECT_EQ(report.kiloBytes, *ByteCount::fromDecimalText(QString::fromLatin1(c.kiloBytes)));
        EXPECT_EQ(report.complete, c.complete);
    }
}

} // namespace
