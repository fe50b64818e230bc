// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// The German texts that tell how far a calculation has come and what it cost.
// Plain C++, no Qt: every function is total and depends on no locale, so the
// same figures read the same on every machine. Figures are written the German
// way: a dot between groups of three digits, a comma before the decimals.
namespace ui {

// A number of calls as the window shows it (the count model's own figures are
// calc::CallCount): exact while it fits in 64 bits; past that only its
// magnitude is known, as its decimal logarithm too, since the calls of a deep
// Q(x) outgrow even a double (Q(2000) makes some 10^400).
struct CallFigure {
    double magnitude = 0; // infinite past the range of a double
    std::optional<std::uint64_t> exact;
    double log10 = -std::numeric_limits<double>::infinity();

    static CallFigure Exact(std::uint64_t count) {
        return {static_cast<double>(count), count, std::log10(static_cast<double>(count))};
    }
    static CallFigure About(double magnitude) { return {magnitude, std::nullopt, std::log10(magnitude)}; }
    static CallFigure AboutPowerOfTen(double log10) { return {std::pow(10.0, log10), std::nullopt, log10}; }
};

// A duration the line shows as a number of years from here on, with the hint
// that Escape stops the calculation when the whole would take that long.
inline constexpr double kSecondsPerYear = 365.25 * 24 * 60 * 60;

// "44.698.325".
std::string GroupedNumber(std::uint64_t value);

// `value` rounded to `decimals` places (0 to 9), grouped like GroupedNumber:
// "2,4", "1.234,50". Negative values and values that are not finite count as 0.
std::string DecimalNumber(double value, int decimals);

// A count for reading at a glance. Below a million it is exact ("44.698");
// from there on three significant digits in Mio., Mrd. or Bio. ("2,90 Mrd.");
// from 10^15 on as a power of ten ("1,23 · 10^20").
std::string CountText(double count);

// A duration in the largest units that still say something:
//   under 1 s       "0,05 s"          under 10 s   "2,4 s"
//   under 1 min     "37 s"            under 1 h    "4 min 5 s"
//   under 1 day     "2 h 13 min"      under 1 year "3 Tage 4 h"
//   from 1 year on  "3,4 Jahre", "3.400 Jahre", "3,4 · 10^9 Jahre".
std::string DurationText(double seconds);

// Whole percent of the calls done, rounded down, so that 100 % shows only
// at the very end.
int PercentDone(std::uint64_t done, const CallFigure& total);

// How much of the calculation is done, from 0 to 1.
double FractionDone(std::uint64_t done, const CallFigure& total);

// The line shown under the progress bar while a calculation runs:
//   "37 % · 1,07 von 2,90 Mrd. Aufrufen · 2,4 s · noch etwa 4 s"
// The time left comes from the rate of this run so far, and is left out until
// a call has been counted. Where the whole would take a year or more, the line
// ends with the hint that Escape stops it.
std::string ProgressLine(std::uint64_t done, const CallFigure& total, double elapsedSeconds);

// What a screen reader says as the progress line first shows, with the same
// time left: "Berechnung läuft, noch etwa 4 s; Esc bricht ab", without the
// time while no call has been counted.
std::string StartedText(std::uint64_t done, const CallFigure& total, double elapsedSeconds);

// What the focused control tells on demand while the calculation runs (a
// screen reader's "where am I"), how far it is and what is left:
// "Berechnung läuft: 37 %, noch etwa 4 s; Esc bricht ab", without the time
// while no call has been counted.
std::string RunningText(std::uint64_t done, const CallFigure& total, double elapsedSeconds);

// What a finished calculation cost:
//   "44.698.325 Aufrufe, größte Tiefe 8.191, 0,05 s"
std::string CostText(const CallFigure& calls, int deepestNesting, double seconds);

} // namespace ui
