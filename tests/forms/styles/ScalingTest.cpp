// SPDX-License-Identifier: MIT
#include "forms/styles/Scaling.h"

#include "forms/styles/ProgramStyle.h"

#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using forms::MulDiv;
using forms::Rect;

// Checks the arithmetic that fits a designed window to a screen, from the rounding product up to a
// whole style. Most tests walk a table of inputs and expected results through one pure function,
// so no state passes between them. The rounding cases come first because the font and rectangle
// cases expect the same rounding. The last test differs: it builds two Fusion styles, wraps one of
// them with a factor and compares their pixel metrics.
TEST(MulDiv, RoundsHalvesAwayFromZero) {
    struct Case {
        int a, numerator, denominator, result;
    };
    // The rows come in mirrored pairs because a half must round outwards on both sides of zero: 5
    // * 1 / 2 is 2.5 and gives 3, while -2.5 gives -3. Adding a half and rounding down would turn
    // -2.5 into -2.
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
    EXPECT_EQ(forms::ScaleFontHeight(-11, 120, 96), -14);
    EXPECT_EQ(forms::ScaleFontHeight(-11, 96, 96), -11);
    EXPECT_EQ(forms::ScaleFontHeight(-11, 144, 96), -17);
    // A resolution below the designed one shrinks the font: -16 * 72 / 96 is exactly -12. The sign
    // is kept throughout.
    EXPECT_EQ(forms::ScaleFontHeight(-16, 72, 96), -12);
}

TEST(ScaleRect, ScalesEdgesAndTakesTheSizeFromThem) {
    struct Case {
        Rect designed;
        int textHeight;
        Rect scaled;
    };
    // Only the last row tells the two ways of getting a size apart. Its width scaled alone would
    // be 1 * 19 / 13 = 1.46, so 1, but the rounded edges 1 and 3 lie 2 apart. In the other rows
    // both ways give the same size, so keep that row when changing the table.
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
        // 13 is the designed text height, the divisor for every row, so the row with text height
        // 13 must come back unchanged.
        const Rect result = forms::ScaleRect(designed, textHeight, 13);
        EXPECT_EQ(result, scaled) << designed.left << "," << designed.top << " " << designed.width << "x"
                                  << designed.height << " at " << textHeight << ": got " << result.left << ","
                                  << result.top << " " << result.width << "x" << result.height;
    }
}

TEST(PlaceInside, MovesOnlyAsFarAsTheAreaNeeds) {
    struct Case {
        const char* what;
        Rect window, area, placed;
    };
    // Running off the right edge, 771 + 540 = 1311 exceeds 1024, so left becomes 1024 - 540 = 484
    // and the size stays. A size is cut only where it exceeds the area: 2160 becomes 1600, while
    // the height 896 still fits into 900 and only moves up to 4.
    const std::vector<Case> cases = {
        {"fits where designed", {771, 290, 540, 224}, {0, 0, 1920, 1080}, {771, 290, 540, 224}},
        {"fits exactly", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {"runs off the right edge", {771, 290, 540, 224}, {0, 0, 1024, 768}, {484, 290, 540, 224}},
        {"runs off both edges", {771, 290, 1038, 431}, {0, 0, 1280, 600}, {242, 169, 1038, 431}},
        {"a panel on the left and at the top", {10, 5, 540, 224}, {48, 32, 1872, 1048}, {48, 32, 540, 224}},
        {"a second screen to the right", {771, 290, 540, 224}, {1920, 0, 1280, 1024}, {1920, 290, 540, 224}},
        {"larger than the area", {771, 290, 2160, 896}, {0, 0, 1600, 900}, {0, 4, 1600, 896}},
        {"larger than an offset area", {-50, -50, 3000, 3000}, {100, 40, 800, 600}, {100, 40, 800, 600}},
    };
    for (const auto& [what, window, area, placed] : cases) {
        SCOPED_TRACE(what);
        const Rect result = forms::PlaceInside(window, area);
        EXPECT_EQ(result, placed) << result.left << "," << result.top << " " << result.width << "x" << result.height;
    }
}

TEST(ExplicitScale, ReadsBothVariablesAsQtDoes) {
    struct Case {
        const char *scaleFactor, *screenScaleFactors;
        double scale;
    };
    // The two values multiply, so "2" and "1.5" give 3. Of a list only the first entry counts,
    // with or without a screen name before it, and an empty first entry does not pass the turn to
    // the second. Text that is not a finite number above zero counts as 1.
    const std::vector<Case> cases = {
        {"", "", 1.0},
        {"2", "", 2.0},
        {"0.5", "", 0.5},
        {" 1.25 ", "", 1.25},
        {"", "1.5", 1.5},
        {"", "1.5;2", 1.5},
        {"", "DP-1=1.25;HDMI-1=2", 1.25},
        {"", "2,3", 2.0},
        {"2", "1.5", 3.0},
        {"abc", "", 1.0},
        {"2x", "", 1.0},
        {"0", "", 1.0},
        {"-2", "", 1.0},
        {"inf", "", 1.0},
        {"", "DP-1=", 1.0},
        {"", ";2", 1.0},
    };
    for (const auto& [scaleFactor, screenScaleFactors, scale] : cases) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scaleFactor + " QT_SCREEN_SCALE_FACTORS=" + screenScaleFactors);
        EXPECT_DOUBLE_EQ(forms::ExplicitScale(scaleFactor, screenScaleFactors), scale);
    }
}

// Qt's own parts grow with a scale taken from Qt as they do at the
// resolution it stands for; the one-pixel frames stay one pixel.
TEST(ProgramStyle, MultipliesTheStylesSizesButNotItsFrames) {
    const std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    const std::unique_ptr<QStyle> scaled(forms::ProgramStyle(QStyleFactory::create("Fusion"), 2.0));
    for (const QStyle::PixelMetric metric :
         {QStyle::PM_ScrollBarExtent, QStyle::PM_LayoutLeftMargin, QStyle::PM_LayoutHorizontalSpacing,
          QStyle::PM_ButtonMargin, QStyle::PM_MessageBoxIconSize, QStyle::PM_SmallIconSize}) {
        SCOPED_TRACE(metric);
        // A metric of zero would satisfy the doubling below without showing anything, since 2 * 0
        // is 0.
        ASSERT_GT(plain->pixelMetric(metric), 0);
        EXPECT_EQ(scaled->pixelMetric(metric), 2 * plain->pixelMetric(metric));
    }
    EXPECT_EQ(scaled->pixelMetric(QStyle::PM_DefaultFrameWidth), plain->pixelMetric(QStyle::PM_DefaultFrameWidth));
}

} // namespace
