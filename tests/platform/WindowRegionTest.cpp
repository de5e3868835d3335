#include "platform/WindowRegion.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    double outerW, outerH, clientW, clientH, tx, ty;
    ClientRegion expected;
};

class ClientRegionArithmetic : public testing::TestWithParam<Case> {};

TEST_P(ClientRegionArithmetic, CutsFrameAndCaption)
{
    const Case& c = GetParam();
    const ClientRegion r = clientRegionOf(c.outerW, c.outerH, c.clientW, c.clientH, c.tx, c.ty);
    EXPECT_EQ(r, c.expected) << c.what << ": got " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

INSTANTIATE_TEST_SUITE_P(Table, ClientRegionArithmetic,
    testing::Values(
        // 4-pixel frame, 26-pixel caption at 96 dpi: the client area is what remains.
        Case{"frame and caption", 12120, 7950, 12000, 7500, 15, 15, {4, 26, 804, 526}},
        // A window already without frame keeps its whole rectangle.
        Case{"no frame", 12000, 7500, 12000, 7500, 15, 15, {0, 0, 800, 500}},
        // 120 dpi (12 twips per pixel): a 3-pixel frame and 20-pixel caption.
        Case{"120 dpi", 9672, 6276, 9600, 6000, 12, 12, {3, 20, 803, 520}},
        // Sizes that are no whole number of pixels round to the nearest one.
        Case{"rounding", 12110, 7943, 12000, 7500, 15, 15, {4, 26, 803, 526}}));

} // namespace
