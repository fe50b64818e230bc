// SPDX-License-Identifier: MIT
#include "forms/styles/Scaling.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace forms {

// Stateless arithmetic for fitting a layout to a screen. Font heights and rectangles are scaled as
// ratios of integers through one rounding helper, which returns its input unchanged for a zero
// denominator. Separately, a rectangle can be clamped into an area, and scale settings given as
// text become one factor.
int MulDiv(int a, int numerator, int denominator) noexcept {
    if (denominator == 0) return a;
    // Exact in a double for every int operand; lround rounds halves away from zero.
    return static_cast<int>(std::lround(static_cast<double>(a) * numerator / denominator));
}

int ScaleFontHeight(int fontHeight, int screenDpi, int designDpi) noexcept {
    return MulDiv(fontHeight, screenDpi, designDpi);
}

Rect ScaleRect(const Rect& rect, int newTextHeight, int designTextHeight) noexcept {
    const int left = MulDiv(rect.left, newTextHeight, designTextHeight);
    const int top = MulDiv(rect.top, newTextHeight, designTextHeight);
    // Edges are scaled, not sizes, so touching rectangles still touch. At 3/2, left 1 and width 1
    // become edges 2 and 3, and a neighbour at 2 also lands on 3; a width scaled alone would round
    // to 2 and overlap it.
    const int right = MulDiv(rect.left + rect.width, newTextHeight, designTextHeight);
    const int bottom = MulDiv(rect.top + rect.height, newTextHeight, designTextHeight);
    return {left, top, right - left, bottom - top};
}

Rect PlaceInside(const Rect& window, const Rect& area) noexcept {
    const int width = std::min(window.width, area.width);
    const int height = std::min(window.height, area.height);
    // The size is already cut to the area, so both limits can hold.
    const int left = std::max(area.left, std::min(window.left, area.left + area.width - width));
    const int top = std::max(area.top, std::min(window.top, area.top + area.height - height));
    return {left, top, width, height};
}

namespace {

double Factor(std::string_view text) noexcept {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole =
        error == std::errc() &&
        std::string_view(end, text.data() + text.size()).find_first_not_of(' ') == std::string_view::npos;
    // Empty, malformed, zero or negative text counts as 1, which leaves the product in
    // ExplicitScale unchanged.
    return whole && std::isfinite(value) && value > 0 ? value : 1.0;
}

} // namespace

double ExplicitScale(std::string_view scaleFactor, std::string_view screenScaleFactors) noexcept {
    // Only the first entry counts, without its name: "A=1.5;2" gives 1.5.
    std::string_view first = screenScaleFactors.substr(0, screenScaleFactors.find_first_of(";,"));
    if (const auto equals = first.find('='); equals != std::string_view::npos) first.remove_prefix(equals + 1);
    return Factor(scaleFactor) * Factor(first);
}

} // namespace forms
