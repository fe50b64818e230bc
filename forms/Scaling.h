#pragma once

// The arithmetic of scaling a layout made at one screen resolution to another.
// Pure functions: the window applies them once, while it is being created.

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

// A font size in points scaled by the same ratio.
int ScalePointSize(int pointSize, int newTextHeight, int designTextHeight) noexcept;

} // namespace forms
