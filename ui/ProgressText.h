// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The German texts that tell how far a calculation has come and what it cost.
// Plain C++, no Qt: every function is total and depends on no locale, so the
// same figures read the same on every machine. Figures are written the German
// way: a dot between groups of three digits, a comma before the decimals, and
// a power of ten with a raised exponent after a multiplication dot
// ("2,81 · 10⁴¹⁸⁰"); the fields of the progress line are set apart by a
// vertical bar (" | "), never by that dot.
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

inline constexpr double kSecondsPerYear = 365.25 * 24 * 60 * 60;

// The separator between two fields of the progress line on one line.
inline constexpr std::string_view kFieldSeparator = " | ";

// "44.698.325".
std::string GroupedNumber(std::uint64_t value);

// `value` rounded to `decimals` places (0 to 9), grouped like GroupedNumber:
// "2,4", "1.234,50". Negative values and values that are not finite count as 0.
std::string DecimalNumber(double value, int decimals);

// "10⁴¹⁸⁰", "10⁻¹⁹": a power of ten with its exponent in raised digits.
std::string PowerOfTen(int exponent);

// A count for reading at a glance. Below a million it is exact ("44.698");
// from there on three significant digits in Mio., Mrd. or Bio. ("2,90 Mrd.");
// from 10^15 on as a power of ten ("1,23 · 10²⁰").
std::string CountText(double count);

// A duration in the largest units that still say something:
//   under 1 s       "0,05 s"          under 10 s   "2,4 s"
//   under 1 min     "37 s"            under 1 h    "4 min 5 s"
//   under 1 day     "2 h 13 min"      under 1 year "3 Tage 4 h"
//   from 1 year on  "3,4 Jahre", "3.400 Jahre", "3,4 · 10⁹ Jahre".
std::string DurationText(double seconds);

// Whole percent of the calls done, rounded down, so that 100 % shows only
// at the very end.
int PercentDone(std::uint64_t done, const CallFigure& total);

// How much of the calculation is done, from 0 to 1.
double FractionDone(std::uint64_t done, const CallFigure& total);

// The share done as the line shows it, rounded down: whole percent from 1 %
// on ("37 %"), below that three significant digits, so that the figure moves
// from sample to sample even in a run of hours ("0,583 %", "0,00583 %"), and
// below 0,001 % as a power of ten ("5,83 · 10⁻⁴ %", "1,07 · 10⁻⁴¹⁷¹ %").
// "0 %" before the first call is counted, "100 %" only at the very end.
std::string PercentText(std::uint64_t done, const CallFigure& total);

// The time a calculation has left as the line tells it: the decimal
// logarithm of the seconds, since the time of a deep Q(x) outgrows a double
// as its calls do; minus infinity for none.
struct TimeLeft {
    double log10Seconds = -std::numeric_limits<double>::infinity();
    friend bool operator==(const TimeLeft&, const TimeLeft&) = default;
};

// An estimate of the seconds left, rounded to what it can mean: under 10 s
// to the second, under a minute to 5 s, under 10 min to 30 s, under an hour
// to the minute, under 10 h to 10 min, under a day to the hour, under 10 days
// to 6 h, under a year to the day, from there on to two significant digits of
// years.
TimeLeft RoundedTimeLeft(double log10Seconds);

// What is shown next, where `shown` is shown now and `log10Seconds` is the
// new estimate: the shown figure stays until the estimate is more than three
// quarters of a rounding step away from it, so that an estimate that wavers
// around the middle between two figures does not make the line flicker
// between them; then it is the estimate rounded.
TimeLeft NextTimeLeft(const std::optional<TimeLeft>& shown, double log10Seconds);

// "noch etwa 35 min", "noch etwa 4,5 · 10⁴¹⁶³ Jahre", "noch weniger als 1 s"
// for a rounded figure; "Restzeit wird gemessen" while there is none.
std::string TimeLeftText(const std::optional<TimeLeft>& left);

// One field of the progress line: what it shows now, and the texts at least
// as wide as any it can show during this calculation, from which the line's
// breaks are decided (a digit in them stands for the widest digit).
struct ProgressField {
    std::string text;
    std::vector<std::string> widest;
    // Where the room has fewer lines than the fields need, the field left
    // out first has the lowest rank above 0; a field of rank 0 always shows.
    int spare = 0;
};

// The fields in rows; each row begins a line of its own.
using ProgressRows = std::vector<std::vector<ProgressField>>;

// The progress line's fields, the same for the whole of a calculation:
//   "37 %" | "1,07 von 2,90 Mrd. Aufrufen"
//   "2,4 s vergangen" | "noch etwa 4 s" | "Esc bricht ab"
// with the time left as the estimate gives it (TimeLeftText).
ProgressRows ProgressFields(std::uint64_t done, const CallFigure& total, double elapsedSeconds,
                            const std::optional<TimeLeft>& left);

// The width of a text in the line's font, in any unit.
using MeasureText = std::function<double(std::string_view)>;

// The lines of the progress line for `width`: every row begins a line; a row
// that does not fit breaks between its fields, where its widest texts would
// no longer fit, never within a field; fields on one line are set apart by
// kFieldSeparator. The breaks depend on the widest texts only, so that they
// and the number of lines stay the same for the whole calculation. A field
// wider than `width` stands alone on its line. Where they would take more
// than `mostLines`, the spare fields are left out, the lowest rank first,
// until they take no more or no spare field is left: fewer fields rather
// than lines cut off at the window's edge. The screen reader's texts keep
// every field.
std::vector<std::string> ProgressLines(const ProgressRows& rows, double width, const MeasureText& measure,
                                       std::size_t mostLines = SIZE_MAX);

// The fields one after the other, as a screen reader reads them:
// "37 %, 1,07 von 2,90 Mrd. Aufrufen, 2,4 s vergangen, noch etwa 4 s, Esc bricht ab".
std::string ProgressDescription(const ProgressRows& rows);

// What a screen reader says as the calculation is first seen running, with
// the time left the line shows: "Berechnung läuft, noch etwa 4 s; Esc bricht
// ab", without the time while there is none.
std::string StartedText(const std::optional<TimeLeft>& left);

// What the focused control tells on demand while the calculation runs (a
// screen reader's "where am I"), how far it is and what is left:
// "Berechnung läuft: 37 %, noch etwa 4 s; Esc bricht ab", without the time
// while there is none.
std::string RunningText(std::uint64_t done, const CallFigure& total, const std::optional<TimeLeft>& left);

// What a finished calculation cost:
//   "44.698.325 Aufrufe, größte Tiefe 8.191, 0,05 s"
std::string CostText(const CallFigure& calls, int deepestNesting, double seconds);

} // namespace ui
