/*
 * Scales font sizes and control rectangles by a ratio of two whole numbers, with MulDiv as the one
 * place that rounds.
 */
#include "forms/Scaling.h"

#include <cmath>

namespace forms {

int MulDiv(int a, int numerator, int denominator) noexcept {
    // A design value of zero leaves the measure unscaled.
    if (denominator == 0) return a;
    // Exact in a double for every int operand; lround rounds halves away from zero.
    return static_cast<int>(std::lround(static_cast<double>(a) * numerator / denominator));
}

// The sign survives: -11 from 96 to 144 dpi is -16.5, rounded to -17.
int ScaleFontHeight(int fontHeight, int screenDpi, int designDpi) noexcept {
    return MulDiv(fontHeight, screenDpi, designDpi);
}

Rect ScaleRect(const Rect& rect, int newTextHeight, int designTextHeight) noexcept {
    const int left = MulDiv(rect.left, newTextHeight, designTextHeight);
    const int top = MulDiv(rect.top, newTextHeight, designTextHeight);
    // Controls that share an edge still share it after rounding: at 3/2, left 3 and width 5 give
    // edges 5 and 12, so width 7, not the 8 of a width scaled alone.
    const int right = MulDiv(rect.left + rect.width, newTextHeight, designTextHeight);
    const int bottom = MulDiv(rect.top + rect.height, newTextHeight, designTextHeight);
    return {left, top, right - left, bottom - top};
}

int ScalePointSize(int pointSize, int newTextHeight, int designTextHeight) noexcept {
    return MulDiv(pointSize, newTextHeight, designTextHeight);
}

} // namespace forms
