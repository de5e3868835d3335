#include "download/PieceMap.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Span = PieceMap::Span;

std::optional<Span> spanOf(const PieceMap& map, std::optional<int> id)
{
    if (!id)
        return std::nullopt;
    return Span{map.nextOf(*id), map.endOf(*id)};
}

// A second connection arrives while the first fetches the whole file, `asked` bytes into
// its current request, `done` of them in the file.
struct SplitCase {
    const char* name;
    qint64 asked;
    qint64 done;
    qint64 minSplit;
    std::optional<Span> taken; // what the second connection gets
    qint64 firstEnd;           // where the first connection's piece ends then
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, ASecondConnectionTakesTheLargerHalfOfWhatIsNotAskedYet)
{
    const SplitCase& c = GetParam();
    PieceMap map(1000, {{0, 1000}});
    const auto first = map.take(0, c.minSplit);
    ASSERT_EQ(first, 0);
    map.nextRequest(*first, c.asked);
    map.advance(*first, c.done);
    EXPECT_EQ(spanOf(map, map.take(1, c.minSplit)), c.taken);
    EXPECT_EQ(map.endOf(*first), c.firstEnd);
    EXPECT_EQ(map.missingBytes(), 1000 - c.done);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Split,
    ::testing::Values(SplitCase{"mid_way", 100, 0, 10, Span{500, 1000}, 500},
                      SplitCase{"mid_way_of_what_is_left", 200, 200, 10, Span{600, 1000}, 600},
                      SplitCase{"never_inside_the_current_request", 700, 100, 10, Span{700, 1000}, 700},
                      SplitCase{"not_when_the_new_piece_would_be_too_small", 950, 0, 100, std::nullopt, 1000},
                      SplitCase{"not_when_all_is_asked", 1000, 0, 1, std::nullopt, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PieceMap, FreeSpansGoFirstAndTheMapKeepsWhatIsMissing)
{
    PieceMap map(1000, {{600, 1000}, {0, 200}});
    EXPECT_EQ(spanOf(map, map.take(0, 10)), (Span{600, 1000}));
    const auto second = map.take(1, 10);
    EXPECT_EQ(spanOf(map, second), (Span{0, 200}));
    EXPECT_EQ(map.nextRequest(*second, 150), (Span{0, 150}));
    map.advance(*second, 150);
    EXPECT_EQ(map.nextRequest(*second, 150), (Span{150, 200}));
    map.advance(*second, 50);
    EXPECT_EQ(map.nextRequest(*second, 150), std::nullopt);
    EXPECT_EQ(map.missing(), (std::vector<Span>{{600, 1000}}));
    EXPECT_FALSE(map.complete());
}

TEST(PieceMap, AReleasedPieceIsTakenAgainWhereItStopped)
{
    PieceMap map(1000, {{0, 1000}});
    const auto first = map.take(0, 10);
    map.nextRequest(*first, 400);
    map.advance(*first, 300);
    map.release(*first);
    EXPECT_EQ(spanOf(map, map.take(1, 10)), (Span{300, 1000}));
    EXPECT_EQ(map.missing(), (std::vector<Span>{{300, 1000}}));
}

TEST(PieceMap, SpansOutsideTheFileAreLeftOut)
{
    const PieceMap map(1000, {{-5, 10}, {900, 1200}, {50, 50}, {100, 200}});
    EXPECT_EQ(map.missing(), (std::vector<Span>{{100, 200}}));
}

} // namespace
