// SPDX-License-Identifier: MIT
#pragma once

// The arithmetic of scaling a layout made at one screen resolution to another,
// and of placing a window inside a screen's area. Pure functions, for the
// window's layout and placement and the error box's icon.

#include <string_view>

namespace forms {

// a * numerator / denominator, rounded to the nearest whole number with halves
// away from zero.
int MulDiv(int a, int numerator, int denominator) noexcept;

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A font height in the sign convention of the layout (negative: the height of
// the characters in pixels), scaled from `designDpi` to `screenDpi`.
int ScaleFontHeight(int fontHeight, int screenDpi, int designDpi) noexcept;

// Scales a control by newTextHeight / designTextHeight: its four edges are
// scaled and rounded, and its size is taken from the scaled edges.
Rect ScaleRect(const Rect& rect, int newTextHeight, int designTextHeight) noexcept;

// Where a window of `window`'s size goes when it is to lie inside `area` (the
// screen's available area): at `window`'s own position, moved only as far as
// it must be; no larger than `area`, and at its top-left corner when it would
// not fit.
Rect PlaceInside(const Rect& window, const Rect& area) noexcept;

// The scale a user asks Qt for, from the texts of QT_SCALE_FACTOR and
// QT_SCREEN_SCALE_FACTORS (whose first entry, "1.5" or "DP-1=1.5" in a list
// split by ";" or ",", is the first screen's), as Qt would apply it: their
// product. A value that is empty, not a number or not above zero counts as 1.
double ExplicitScale(std::string_view scaleFactor, std::string_view screenScaleFactors) noexcept;

} // namespace forms
