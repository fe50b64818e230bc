// SPDX-License-Identifier: MIT
#include "ui/ProgressText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using ui::CallFigure;

// Checks the German wording of progress, time left and cost as plain functions, with no window
// involved. Most tests walk a table of inputs and expected texts, and SCOPED_TRACE names the row
// that failed. A count of calls and a CallFigure total go through ProgressFields into rows, which
// ProgressLines breaks to a width and ProgressDescription joins with commas for a screen reader.
// Time left travels as a base-ten logarithm of seconds through RoundedTimeLeft, or through
// NextTimeLeft with the figure shown before, to TimeLeftText. Widths come from a measuring
// function handed in, so the breaks do not depend on installed fonts.
constexpr double kYear = ui::kSecondsPerYear;
// Stands for a figure that could not be computed; the formatters must turn it into a zero text,
// such as "0,0" or "0,00 s", and not let "nan" through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GermanNumbers, GroupThousandsWithDotsAndDecimalsWithAComma) {
    const std::vector<std::pair<std::uint64_t, std::string>> whole = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {8191, "8.191"},
        {44'698'325, "44.698.325"},
        {std::numeric_limits<std::uint64_t>::max(), "18.446.744.073.709.551.615"},
    };
    for (const auto& [value, text] : whole) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ui::GroupedNumber(value), text);
    }

    struct Decimal {
        double value;
        int decimals;
        std::string text;
    };
    // Rounding comes before grouping: 999.96 to one place becomes 1000.0 and so gains a thousands
    // dot. Negative and non-finite values read as zero with the places asked for, and a request
    // for 12 places yields nine.
    const std::vector<Decimal> decimals = {
        {2.44, 1, "2,4"}, {0.05, 2, "0,05"}, {1234.5, 2, "1.234,50"}, {999.96, 1, "1.000,0"}, {7.0, 0, "7"},
        {0.0, 2, "0,00"}, {-3.0, 1, "0,0"},  {kNaN, 1, "0,0"},        {kInf, 0, "0"},         {1.25, 12, "1,250000000"},
    };
    for (const auto& [value, places, text] : decimals) {
        SCOPED_TRACE(std::to_string(value) + " to " + std::to_string(places));
        EXPECT_EQ(ui::DecimalNumber(value, places), text);
    }
}

TEST(GermanNumbers, CountsReadAtAGlanceWithThreeSignificantDigits) {
    // Below a million the count is written out whole; from there on it has three significant
    // digits and a unit, and from 10¹⁵ a power of ten. The unit has to be chosen after rounding:
    // 999'600'000 is 999,6 Mio., which three digits turn into 1000, hence "1,00 Mrd.". Negative
    // counts and NaN read as 0.
    const std::vector<std::pair<double, std::string>> table = {
        {0, "0"},
        {44'698, "44.698"},
        {999'999, "999.999"},
        {1e6, "1,00 Mio."},
        {9'216'000, "9,22 Mio."},
        {44'698'325, "44,7 Mio."},
        {999'600'000, "1,00 Mrd."}, // rounding carries into the next unit
        {2'862'984'010, "2,86 Mrd."},
        {140e9, "140 Mrd."},
        {1.14e12, "1,14 Bio."},
        {1e15, "1,00 · 10¹⁵"},
        {3.7147e20, "3,71 · 10²⁰"},
        {-5, "0"},
        {kNaN, "0"},
    };
    for (const auto& [count, text] : table) {
        SCOPED_TRACE(count);
        EXPECT_EQ(ui::CountText(count), text);
    }
}

TEST(GermanNumbers, DurationsInTheLargestUnitsThatStillSaySomething) {
    // At most two units appear and a second unit of zero is dropped: 245 s is "4 min 5 s", 240 s
    // just "4 min", and 2 h 13 min 10 s loses its seconds. Seconds have two decimals below one,
    // one decimal at 2.44 and none at 37.2. Years keep two significant digits, so 11.756 becomes
    // 12.000.
    const std::vector<std::pair<double, std::string>> table = {
        {0, "0,00 s"},
        {0.05, "0,05 s"},
        {2.44, "2,4 s"},
        {37.2, "37 s"},
        {245, "4 min 5 s"},
        {240, "4 min"},
        {2 * 3600 + 13 * 60 + 10, "2 h 13 min"},
        {86'400, "1 Tag"},
        {3 * 86'400 + 4 * 3600, "3 Tage 4 h"},
        {kYear, "1,0 Jahre"},
        {3.4 * kYear, "3,4 Jahre"},
        {11'756 * kYear, "12.000 Jahre"},
        {3.4e9 * kYear, "3,4 · 10⁹ Jahre"},
        {-1, "0,00 s"},
        {kNaN, "0,00 s"},
    };
    for (const auto& [seconds, text] : table) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(ui::DurationText(seconds), text);
    }
}

TEST(ProgressText, ReachesAHundredPercentOnlyAtTheVeryEnd) {
    // `percent` and `fraction` are expected separately because they may disagree near the end: the
    // whole percent is held at 99 until the count reaches an exact total, while the fraction may
    // already have rounded to 1.0.
    struct Case {
        std::uint64_t done;
        CallFigure total;
        int percent;
        double fraction;
    };
    // 2^60 needs more than the 53 bits a double holds exactly, so big - 1 converts to the same
    // double as big. A percentage taken from the floating-point quotient would claim 100 one call
    // too early; the row for big - 1 expects 99.
    const std::uint64_t big = std::uint64_t{1} << 60;
    const std::vector<Case> table = {
        {0, CallFigure::Exact(2'862'984'010), 0, 0.0},
        {1'073'000'000, CallFigure::Exact(2'900'000'000), 37, 1.073 / 2.9},
        {big - 1, CallFigure::Exact(big), 99, 1.0},
        {big, CallFigure::Exact(big), 100, 1.0},
        {big + 5, CallFigure::Exact(big), 100, 1.0},
        // Past 64 bits the total is only a magnitude: the end is not known
        // to the call, so the count never claims it.
        {std::numeric_limits<std::uint64_t>::max(), CallFigure::About(1.8446744073709552e19), 99, 1.0},
        {1'000'000'000, CallFigure::About(3.7e20), 0, 1e9 / 3.7e20},
    };
    for (const auto& [done, total, percent, fraction] : table) {
        SCOPED_TRACE(std::to_string(done) + " of " + std::to_string(total.magnitude));
        EXPECT_EQ(ui::PercentDone(done, total), percent);
        // Compares within a few units in the last place, since the quotient may be rounded
        // differently from the one in the table.
        EXPECT_DOUBLE_EQ(ui::FractionDone(done, total), fraction);
    }
}

TEST(GermanNumbers, PowersOfTenRaiseTheirExponent) {
    // 1234567890 puts each of the ten digits through the raising once. That matters because the
    // raised 1, 2 and 3 lie apart from the others in Unicode and take two bytes in UTF-8 where the
    // others take three.
    const std::vector<std::pair<int, std::string>> table = {
        {0, "10⁰"}, {15, "10¹⁵"}, {4180, "10⁴¹⁸⁰"}, {1234567890, "10¹²³⁴⁵⁶⁷⁸⁹⁰"}, {-4, "10⁻⁴"}, {-4171, "10⁻⁴¹⁷¹"},
    };
    for (const auto& [exponent, text] : table) {
        SCOPED_TRACE(exponent);
        EXPECT_EQ(ui::PowerOfTen(exponent), text);
    }
}

TEST(ProgressText, ASharePercentUnderOnePercentShowsTheDigitsThatMove) {
    struct Case {
        std::uint64_t done;
        CallFigure total;
        std::string text;
    };
    // Ten Bio. as the German texts count, which is 10¹³, so one percent is 10¹¹ calls and the rows
    // below can be checked by shifting the decimal point.
    const CallFigure tenBillion = CallFigure::Exact(10'000'000'000'000);
    // Below one percent three significant digits are cut, not rounded: 5'839'999'999 calls are
    // 0,05839… % and show as 0,0583. The plain form ends at 0,00100 %; one call fewer switches to
    // 9,99 · 10⁻⁴. For the total 10^4180.448706 the logarithms give 9.0294 - 4180.4487 + 2 =
    // -4169.4193, which is 3,807 · 10⁻⁴¹⁷⁰ and is cut to 3,80.
    const std::vector<Case> table = {
        {0, CallFigure::Exact(2'862'984'010), "0 %"},
        {1'073'000'000, CallFigure::Exact(2'900'000'000), "37 %"},
        {44'698'324, CallFigure::Exact(44'698'325), "99 %"},
        {44'698'325, CallFigure::Exact(44'698'325), "100 %"},
        {100'000'000'000, tenBillion, "1 %"},
        // Rounded down: never more than is done.
        {99'999'999'999, tenBillion, "0,999 %"},
        {58'300'000'000, tenBillion, "0,583 %"},
        {5'839'999'999, tenBillion, "0,0583 %"},
        {583'000'000, tenBillion, "0,00583 %"},
        {100'000'000, tenBillion, "0,00100 %"},
        {99'999'999, tenBillion, "9,99 · 10⁻⁴ %"},
        {58'300'000, tenBillion, "5,83 · 10⁻⁴ %"},
        {1, tenBillion, "1,00 · 10⁻¹¹ %"},
        // Past the range of a double.
        {2'345'000'000, CallFigure::AboutPowerOfTen(4180.0), "2,34 · 10⁻⁴¹⁶⁹ %"},
        {1'070'000'000, CallFigure::AboutPowerOfTen(4180.448706), "3,80 · 10⁻⁴¹⁷⁰ %"},
        {1'000'000'000, CallFigure::About(3.7147e20), "2,69 · 10⁻¹⁰ %"},
    };
    for (const auto& [done, total, text] : table) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ui::PercentText(done, total), text);
    }
}

// Estimates are passed as logarithms because a time such as 10⁴¹⁶³ years has no finite double. The
// tables stay readable in seconds and are converted here.
double Log10(double seconds) { return std::log10(seconds); }

TEST(TimeLeft, IsRoundedToWhatItCanMean) {
    // The steps grow with the time: 37 s goes to 35 and 38 s to 40, 156 s goes to 2 min 30 s, and
    // 7900 s, about 132 minutes, to 2 h 10 min. The unit follows the rounded figure, so 58 s
    // becomes "1 min".
    const std::vector<std::pair<double, std::string>> table = {
        {0.3, "noch weniger als 1 s"},
        {4.4, "noch etwa 4 s"},
        {9.6, "noch etwa 10 s"},
        {37, "noch etwa 35 s"},
        {38, "noch etwa 40 s"},
        {58, "noch etwa 1 min"},
        {156, "noch etwa 2 min 30 s"},
        {2172, "noch etwa 36 min"},
        {2100, "noch etwa 35 min"},
        {7900, "noch etwa 2 h 10 min"},
        {13.4 * 3600, "noch etwa 13 h"},
        {3.3 * 86'400, "noch etwa 3 Tage 6 h"},
        {45.4 * 86'400, "noch etwa 45 Tage"},
        {3.44 * kYear, "noch etwa 3,4 Jahre"},
        {11'756 * kYear, "noch etwa 12.000 Jahre"},
    };
    for (const auto& [seconds, text] : table) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(ui::TimeLeftText(ui::RoundedTimeLeft(Log10(seconds))), text);
    }
    // Past the range of a double, and none at all.
    EXPECT_EQ(ui::TimeLeftText(ui::RoundedTimeLeft(4163.653 + Log10(kYear))), "noch etwa 4,5 · 10⁴¹⁶³ Jahre");
    // Minus infinity is the logarithm of zero seconds, so it reads as nearly finished.
    EXPECT_EQ(ui::TimeLeftText(ui::RoundedTimeLeft(-kInf)), "noch weniger als 1 s");
    // An empty optional means that no estimate exists yet, which must not be confused with no time
    // being left.
    EXPECT_EQ(ui::TimeLeftText(std::nullopt), "Restzeit wird gemessen");
}

// The estimates one after the other and the text shown after each.
TEST(TimeLeft, AWaveringEstimateDoesNotFlickerBetweenTwoFigures) {
    // The figure changes once the estimate is about three quarters of a step away from it. With 35
    // s shown and steps of 5 s, 38 is 0,6 of a step off and stays, 38.9 is 0,78 off and moves to
    // 40. Coming back, 37.6 is 0,48 off and stays, 35.5 is 0,9 off and moves. With 10 s shown the
    // step below is 1 s, so 9.3 stays and 9.2 moves.
    const std::vector<std::pair<double, std::string>> series = {
        {37, "noch etwa 35 s"},
        {38, "noch etwa 35 s"}, // rounds to 40 s, but is near 35 s still
        {36.2, "noch etwa 35 s"},
        {38.9, "noch etwa 40 s"}, // three quarters of a step away
        {37.6, "noch etwa 40 s"},
        {35.5, "noch etwa 35 s"},
        {9.6, "noch etwa 10 s"},
        {9.3, "noch etwa 10 s"}, // the smaller step counts across a change of steps
        {9.2, "noch etwa 9 s"},
        {1.23e13 * kYear, "noch etwa 1,2 · 10¹³ Jahre"},
        {1.27e13 * kYear, "noch etwa 1,2 · 10¹³ Jahre"},
        {1.28e13 * kYear, "noch etwa 1,3 · 10¹³ Jahre"},
        {1.3e14 * kYear, "noch etwa 1,3 · 10¹⁴ Jahre"},
        {200, "noch etwa 3 min 30 s"},
    };
    // Carries the shown figure from row to row, so the rows depend on their order; empty at first,
    // which makes the first estimate round plainly.
    std::optional<ui::TimeLeft> shown;
    for (const auto& [seconds, text] : series) {
        SCOPED_TRACE(seconds);
        shown = ui::NextTimeLeft(shown, Log10(seconds));
        EXPECT_EQ(ui::TimeLeftText(shown), text);
    }
    // An estimate that wavers across the middle between 35 s and 40 s, and
    // between 3,4 and 3,5 years, keeps its first figure.
    for (const auto& [low, high, text] :
         {std::tuple{37.2, 37.8, "noch etwa 35 s"}, std::tuple{3.44 * kYear, 3.46 * kYear, "noch etwa 3,4 Jahre"}}) {
        // Forgets the figure of the pair before, so that each pair begins with its own `low`
        // estimate and the figure that one rounds to.
        shown.reset();
        for (int i = 0; i < 20; ++i) {
            // Even turns give `low`, odd ones `high`. On its own 37.8 would round to 40 s, but it
            // is 2.8 s from the shown 35, short of three quarters of the 5 s step.
            shown = ui::NextTimeLeft(shown, Log10(i % 2 == 0 ? low : high));
            EXPECT_EQ(ui::TimeLeftText(shown), text);
        }
    }
}

// As wide as its code points, `pixels` each: a font whose digits are all
// alike, at some resolution.
ui::MeasureText Monospaced(double pixels) {
    // `pixels` is captured by value because the returned function outlives this call.
    return [pixels](std::string_view text) {
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
        // code point. "10¹⁵" has seven bytes but four code points, so at 6 pixels it is 24 wide.
        return pixels * static_cast<double>(std::count_if(text.begin(), text.end(), [](char c) {
                   return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
               }));
    };
}

TEST(ProgressLine, HasTheSameFieldsForTheWholeRun) {
    const CallFigure total = CallFigure::Exact(2'900'000'000);
    struct Case {
        std::uint64_t done;
        double elapsed;
        std::optional<ui::TimeLeft> left;
        std::string description;
    };
    // The count leaves out its unit where it shares the total's, as in "1,07 von 2,90 Mrd.", and
    // names it where it differs, as in "500 Mio. von 2,90 Mrd.". A field without a value yet still
    // has a text, so five fields are present from the first call to the last.
    const std::vector<Case> table = {
        {0, 0.05, std::nullopt,
         "0 %, 0 von 2,90 Mrd. Aufrufen, 0,05 s vergangen, Restzeit wird gemessen, Esc bricht ab"},
        {1'073'000'000, 2.4, ui::TimeLeft{Log10(4)},
         "37 %, 1,07 von 2,90 Mrd. Aufrufen, 2,4 s vergangen, noch etwa 4 s, Esc bricht ab"},
        {500'000'000, 0.6, ui::TimeLeft{Log10(3)},
         "17 %, 500 Mio. von 2,90 Mrd. Aufrufen, 0,60 s vergangen, noch etwa 3 s, Esc bricht ab"},
        {2'900'000'000, 4.0, ui::TimeLeft{},
         "100 %, 2,90 von 2,90 Mrd. Aufrufen, 4,0 s vergangen, noch weniger als 1 s, Esc bricht ab"},
    };
    for (const auto& [done, elapsed, left, description] : table) {
        SCOPED_TRACE(description);
        EXPECT_EQ(ui::ProgressDescription(ui::ProgressFields(done, total, elapsed, left)), description);
    }
    EXPECT_EQ(ui::ProgressDescription(ui::ProgressFields(1'070'000'000, CallFigure::AboutPowerOfTen(4180.448706), 3.0,
                                                         ui::TimeLeft{4171.448706})),
              "3,80 · 10⁻⁴¹⁷⁰ %, 1,07 Mrd. von 2,81 · 10⁴¹⁸⁰ Aufrufen, 3,0 s vergangen, "
              "noch etwa 8,9 · 10⁴¹⁶³ Jahre, Esc bricht ab");
}

// The lines over widths and resolutions: a row breaks between its fields only,
// where its widest texts would no longer fit. For 2,90 Mrd. calls the widest
// texts are 13 code points for the share ("9,99 · 10⁻⁸ %"), 32 for the calls
// ("1,00 Mio. von 2,90 Mrd. Aufrufen"), 23 for the time spent ("364 Tage 23 h
// vergangen"), 22 for the time left ("Restzeit wird gemessen"), 13 for Esc;
// the separator is 3.
TEST(ProgressLine, BreaksOnlyBetweenFieldsWhereTheWidestTextsNoLongerFit) {
    const CallFigure total = CallFigure::Exact(2'900'000'000);
    const ui::ProgressRows rows = ui::ProgressFields(1'073'000'000, total, 2.4, ui::TimeLeft{Log10(4)});
    struct Case {
        double width; // at 96 dpi, 6 pixels a code point
        std::vector<std::string> lines;
    };
    // The widths sit on both sides of each limit. Time spent, time left and Esc need 23 + 3 + 22 +
    // 3 + 13 = 64 code points, 384 pixels, so 383 moves Esc down. Share and calls need 13 + 3 + 32
    // = 48, 288 pixels, as do time spent and time left, so 287 splits both pairs. Time left and
    // Esc need 38, 228 pixels. The short texts shown now, such as "37 %", play no part.
    const std::vector<Case> table = {
        {600, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen | noch etwa 4 s | Esc bricht ab"}},
        {384, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen | noch etwa 4 s | Esc bricht ab"}},
        {383, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen | noch etwa 4 s", "Esc bricht ab"}},
        {288, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen | noch etwa 4 s", "Esc bricht ab"}},
        {287, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen", "noch etwa 4 s | Esc bricht ab"}},
        {228, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen", "noch etwa 4 s | Esc bricht ab"}},
        {227, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen", "noch etwa 4 s", "Esc bricht ab"}},
        // Narrower than a field: each stands alone, whole.
        {60, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen", "noch etwa 4 s", "Esc bricht ab"}},
    };
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(96 * scale)) + " dpi");
        for (const auto& [width, lines] : table) {
            SCOPED_TRACE(width);
            // Width and character size grow by the same factor, so the breaks must be the same at
            // each resolution.
            EXPECT_EQ(ui::ProgressLines(rows, width * scale, Monospaced(6 * scale)), lines);
        }
    }
}

// Where the window leaves fewer lines than the fields need (a window
// manager's frame takes its height), the time so far goes first, then the
// way out; the share, the calls and the time left always show.
TEST(ProgressLine, LeavesOutTheSpareFieldsWhereTheRoomHasFewerLines) {
    const CallFigure total = CallFigure::Exact(2'900'000'000);
    const ui::ProgressRows rows = ui::ProgressFields(1'073'000'000, total, 2.4, ui::TimeLeft{Log10(4)});
    struct Case {
        double width;
        std::size_t mostLines;
        std::vector<std::string> lines;
    };
    // At 383 pixels, dropping the time spent lets time left and Esc share a line, 38 code points
    // or 228 pixels, and two lines suffice. At 227 they cannot share one, so for three lines Esc
    // has to go as well. The limit yields to the fields that always show: asked for one line at
    // 383, the result still has two.
    const std::vector<Case> table = {
        {383, 3, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen | noch etwa 4 s", "Esc bricht ab"}},
        {383, 2, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "noch etwa 4 s | Esc bricht ab"}},
        {383, 1, {"37 % | 1,07 von 2,90 Mrd. Aufrufen", "noch etwa 4 s"}},
        {287, 4, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "2,4 s vergangen", "noch etwa 4 s | Esc bricht ab"}},
        {287, 3, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "noch etwa 4 s | Esc bricht ab"}},
        {227, 3, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "noch etwa 4 s"}},
        // No fewer than the fields that always show.
        {287, 2, {"37 %", "1,07 von 2,90 Mrd. Aufrufen", "noch etwa 4 s"}},
    };
    for (const auto& [width, mostLines, lines] : table) {
        SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(mostLines) + " lines");
        EXPECT_EQ(ui::ProgressLines(rows, width, Monospaced(6), mostLines), lines);
    }
    // What a screen reader reads keeps every field.
    EXPECT_EQ(ui::ProgressDescription(rows),
              "37 %, 1,07 von 2,90 Mrd. Aufrufen, 2,4 s vergangen, noch etwa 4 s, Esc bricht ab");
}

TEST(ProgressLine, KeepsItsBreaksWhateverItsFiguresShow) {
    // Figures as a run shows them one after the other: each line keeps its
    // fields, so the line count and the breaks are those of the first.
    struct Run {
        const char* what;
        CallFigure total;
        double width;
        std::vector<std::string> first;
    };
    // Each width lies a little above a limit of the widest texts, so a figure that outgrew its
    // reserved room would change the breaks. At 300 pixels the first run has room for 48 code
    // points, 288 pixels, in its first two lines, but not for Esc beside the times.
    const std::vector<Run> runs = {
        {"A(4, 1)",
         CallFigure::Exact(2'862'984'010),
         300,
         {"0 % | 0 von 2,86 Mrd. Aufrufen", "0,05 s vergangen | Restzeit wird gemessen", "Esc bricht ab"}},
        {"Q(60)",
         CallFigure::Exact(17'167'680'177'565),
         240,
         {"0 %", "0 von 17,2 Bio. Aufrufen", "0,05 s vergangen", "Restzeit wird gemessen | Esc bricht ab"}},
        {"Q(20000)",
         CallFigure::AboutPowerOfTen(4180.448706),
         270,
         {"0 %", "0 von 2,81 · 10⁴¹⁸⁰ Aufrufen", "0,05 s vergangen", "Restzeit wird gemessen | Esc bricht ab"}},
    };
    // Reduces lines to the number of fields in each, one more than its separators, so that runs
    // with different figures can be compared. The first run's opening lines give 2, 2, 1.
    const auto shape = [](const std::vector<std::string>& lines) {
        std::vector<std::size_t> fields;
        for (const std::string& line : lines) {
            std::size_t count = 1;
            for (std::size_t at = line.find(ui::kFieldSeparator); at != std::string::npos;
                 at = line.find(ui::kFieldSeparator, at + 1)) {
                ++count;
            }
            fields.push_back(count);
        }
        return fields;
    };
    // A font whose digits differ in width, as most do not but some may.
    const ui::MeasureText uneven = [](std::string_view text) {
        // An 8 is wider than the other characters here, and the figures tried below are full of
        // eights. Room reserved by counting characters alone would turn out too narrow.
        double width = 0;
        for (const char c : text) {
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
            width += c == '8' ? 8 : 6;
        }
        return width;
    };
    for (const auto& [what, total, width, first] : runs) {
        SCOPED_TRACE(what);
        const auto measure = Monospaced(6);
        // The opening texts are compared word for word here; the loops below compare just the
        // shape and the widths.
        EXPECT_EQ(ui::ProgressLines(ui::ProgressFields(0, total, 0.05, std::nullopt), width, measure), first);
        // The expected shape is taken anew for each font, since a wider font may break elsewhere;
        // what must hold is that it does not change during a run. Both functions need the type
        // ui::MeasureText for the braced list to compile.
        for (const auto& each : {measure, uneven}) {
            const auto expected =
                shape(ui::ProgressLines(ui::ProgressFields(0, total, 0.05, std::nullopt), width, each));
            for (const std::uint64_t done : {std::uint64_t{1}, std::uint64_t{999'999}, std::uint64_t{88'888'888},
                                             std::uint64_t{1'888'888'888}, std::uint64_t{2'862'984'010}}) {
                // Runs through the forms a duration takes, from fractions of a second over "59 min
                // 59 s" and "23 h 59 min" to 364 days, since the length of the text changes with
                // its units.
                for (const double elapsed : {0.05, 8.88, 88.0, 3599.0, 86'399.0, 364.0 * 86'400}) {
                    // The longest time is some 10²⁰ seconds, more than the first two runs have
                    // calls, so it is tried with the last total.
                    for (const double left : {-kInf, 8.0, 3000.0, 3.0e5, 8.8e7, 8.8e12 * kYear}) {
                        // No slower than a call a second.
                        if (left > total.magnitude) continue;
                        const auto lines = ui::ProgressLines(
                            ui::ProgressFields(done, total, elapsed, ui::RoundedTimeLeft(Log10(left))), width, each);
                        EXPECT_EQ(shape(lines), expected) << ::testing::PrintToString(lines);
                        for (const std::string& line : lines) {
                            // An unchanged shape is not enough, as a line could keep its fields
                            // and still run over the edge.
                            EXPECT_LE(each(line), width) << line;
                        }
                    }
                }
            }
        }
    }
}

TEST(ProgressText, TheSpokenStartAndWhereItStandsTellTheSameTimeLeftAndAlwaysTheWayOut) {
    const CallFigure total = CallFigure::Exact(2'900'000'000);
    EXPECT_EQ(ui::StartedText(ui::TimeLeft{Log10(4)}), "Berechnung läuft, noch etwa 4 s; Esc bricht ab");
    EXPECT_EQ(ui::StartedText(ui::RoundedTimeLeft(Log10(11'756 * kYear))),
              "Berechnung läuft, noch etwa 12.000 Jahre; Esc bricht ab");
    // Without an estimate the spoken texts leave the time out altogether, where the visible line
    // says "Restzeit wird gemessen".
    EXPECT_EQ(ui::StartedText(std::nullopt), "Berechnung läuft; Esc bricht ab");
    EXPECT_EQ(ui::RunningText(1'073'000'000, total, ui::TimeLeft{Log10(4)}),
              "Berechnung läuft: 37 %, noch etwa 4 s; Esc bricht ab");
    EXPECT_EQ(ui::RunningText(0, total, std::nullopt), "Berechnung läuft: 0 %; Esc bricht ab");
    EXPECT_EQ(ui::RunningText(2'000'000'000, CallFigure::AboutPowerOfTen(418.3), ui::RoundedTimeLeft(409.3)),
              "Berechnung läuft: 1,00 · 10⁻⁴⁰⁷ %, noch etwa 6,3 · 10⁴⁰¹ Jahre; Esc bricht ab");
}

TEST(ProgressText, CountsBeyondTheRangeOfADoubleStillRead) {
    // Q(2000) makes some 10^418 calls; Q(87001) some 10^18182.
    const CallFigure huge = CallFigure::AboutPowerOfTen(418.3);
    EXPECT_EQ(ui::ProgressDescription(ui::ProgressFields(0, CallFigure::AboutPowerOfTen(18182.0), 0.5, std::nullopt)),
              "0 %, 0 von 1,00 · 10¹⁸¹⁸² Aufrufen, 0,50 s vergangen, Restzeit wird gemessen, Esc bricht ab");
    // The true share is near 10⁻⁴⁰⁹, below the smallest positive double, so exactly zero is
    // expected. PercentText still has digits to show for such totals, so the fraction cannot be
    // its source.
    EXPECT_EQ(ui::FractionDone(2'000'000'000, huge), 0.0);
    EXPECT_EQ(ui::PercentDone(2'000'000'000, huge), 0);
    // A total known by magnitude is marked "etwa" and has three digits: 10^0.3 is 1,995, which
    // rounds to 2,00.
    EXPECT_EQ(ui::CostText(huge, 1999, 1.0), "etwa 2,00 · 10⁴¹⁸ Aufrufe, größte Tiefe 1.999, 1,0 s");
}

TEST(Cost, TellsCallsDeepestNestingAndTime) {
    // An exact total is written out in full, unlike in the progress line, where the same number
    // reads 44,7 Mio.
    EXPECT_EQ(ui::CostText(CallFigure::Exact(44'698'325), 8191, 0.05),
              "44.698.325 Aufrufe, größte Tiefe 8.191, 0,05 s");
    // A single call takes the singular "Aufruf".
    EXPECT_EQ(ui::CostText(CallFigure::Exact(1), 1, 0.0), "1 Aufruf, größte Tiefe 1, 0,00 s");
    EXPECT_EQ(ui::CostText(CallFigure::Exact(2'862'984'010), 65'535, 4.27),
              "2.862.984.010 Aufrufe, größte Tiefe 65.535, 4,3 s");
    EXPECT_EQ(ui::CostText(CallFigure::About(3.7147e20), 99, 1.1e11),
              "etwa 3,71 · 10²⁰ Aufrufe, größte Tiefe 99, 3.500 Jahre");
}

} // namespace
