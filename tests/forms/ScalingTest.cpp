/*
 * Pins down the integer arithmetic that fits a layout to another resolution or text height. MulDiv
 * multiplies, divides and rounds, and the expected values for font heights, rectangles and point
 * sizes follow the same rounding. Font heights scale by resolution, here against 96, while
 * rectangles and point sizes scale by text height against 13.
 */
#include "forms/Scaling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using forms::MulDiv;
using forms::Rect;

// Halves separate this rule from its neighbours: -16.5 must give -17 and -2.5 must give -3, where
// rounding halves up would give -16 and -2.
TEST(MulDiv, RoundsHalvesAwayFromZero) {
    struct Case {
        int a, numerator, denominator, result;
    };
    const std::vector<Case> cases = {
        {-11, 120, 96, -14},                      // -13.75
        {11, 120, 96, 14},   {-11, 144, 96, -17}, // -16.5
        {-11, 96, 96, -11},  {5, 1, 2, 3},        {-5, 1, 2, -3},
        {7, 3, 2, 11},       {0, 17, 13, 0},      {32, 16, 13, 39}, // 39.38
        {12, 17, 13, 16},    {88, 16, 13, 108},                     // 108.3
    };
    for (const auto& [a, numerator, denominator, result] : cases) {
        EXPECT_EQ(MulDiv(a, numerator, denominator), result) << a << " * " << numerator << " / " << denominator;
    }
}

TEST(ScaleFontHeight, FollowsTheScreenResolution) {
    // The height is negative and must stay so. -11 * 120 / 96 is -13.75, hence -14; cutting off
    // the fraction would give -13.
    EXPECT_EQ(forms::ScaleFontHeight(-11, 120, 96), -14);
    EXPECT_EQ(forms::ScaleFontHeight(-11, 96, 96), -11);
    EXPECT_EQ(forms::ScaleFontHeight(-11, 144, 96), -17);
    EXPECT_EQ(forms::ScaleFontHeight(-16, 72, 96), -12);
}

TEST(ScaleRect, ScalesEdgesAndTakesTheSizeFromThem) {
    struct Case {
        Rect designed;
        int textHeight;
        Rect scaled;
    };
    const std::vector<Case> cases = {
        {{32, 88, 81, 25}, 13, {32, 88, 81, 25}},
        // 32 -> 39.38, 113 -> 139.08, 88 -> 108.31, 113 -> 139.08
        {{32, 88, 81, 25}, 16, {39, 108, 100, 31}},
        // 304 -> 374.15, 477 -> 587.08: the width comes from the rounded edges
        {{304, 120, 173, 21}, 16, {374, 148, 213, 26}},
        {{0, 0, 10, 10}, 26, {0, 0, 20, 20}},
        {{1, 1, 1, 1}, 19, {1, 1, 2, 2}}, // 1.46 -> 1, 2.92 -> 3
    };
    for (const auto& [designed, textHeight, scaled] : cases) {
        // Left and right edges are scaled and rounded, and the width is their difference, so
        // controls that share an edge still meet. The last row shows it: edges 1 and 2 become 1
        // and 3, giving a width of 2, while scaling the width of 1 directly would give 1.
        const Rect result = forms::ScaleRect(designed, textHeight, 13);
        EXPECT_EQ(result, scaled) << designed.left << "," << designed.top << " " << designed.width << "x"
                                  << designed.height << " at " << textHeight << ": got " << result.left << ","
                                  << result.top << " " << result.width << "x" << result.height;
    }
}

TEST(ScalePointSize, UsesTheSameRatio) {
    // Rounded, not cut off: 14.77 would otherwise give 14.
    EXPECT_EQ(forms::ScalePointSize(12, 16, 13), 15); // 14.77
    EXPECT_EQ(forms::ScalePointSize(12, 13, 13), 12);
    EXPECT_EQ(forms::ScalePointSize(12, 17, 13), 16); // 15.69
}

} // namespace
