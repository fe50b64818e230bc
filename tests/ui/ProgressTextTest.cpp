// SPDX-License-Identifier: MIT
#include "ui/ProgressText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using ui::CallFigure;

constexpr double kYear = ui::kSecondsPerYear;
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
        {1e15, "1,00 · 10^15"},
        {3.7147e20, "3,71 · 10^20"},
        {-5, "0"},
        {kNaN, "0"},
    };
    for (const auto& [count, text] : table) {
        SCOPED_TRACE(count);
        EXPECT_EQ(ui::CountText(count), text);
    }
}

TEST(GermanNumbers, DurationsInTheLargestUnitsThatStillSaySomething) {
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
        {3.4e9 * kYear, "3,4 · 10^9 Jahre"},
        {-1, "0,00 s"},
        {kNaN, "0,00 s"},
    };
    for (const auto& [seconds, text] : table) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(ui::DurationText(seconds), text);
    }
}

TEST(ProgressText, ReachesAHundredPercentOnlyAtTheVeryEnd) {
    struct Case {
        std::uint64_t done;
        CallFigure total;
        int percent;
        double fraction;
    };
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
        EXPECT_DOUBLE_EQ(ui::FractionDone(done, total), fraction);
    }
}

TEST(ProgressText, LineTellsPercentCallsTimeSpentAndTimeLeftFromThisRunsRate) {
    struct Case {
        std::uint64_t done;
        CallFigure total;
        double elapsed;
        std::string line;
    };
    const std::vector<Case> table = {
        {1'073'000'000, CallFigure::Exact(2'900'000'000), 2.4,
         "37 % · 1,07 von 2,90 Mrd. Aufrufen · 2,4 s · noch etwa 4 s"},
        // Counts of different units keep their own.
        {500'000'000, CallFigure::Exact(2'862'984'010), 0.6,
         "17 % · 500 Mio. von 2,86 Mrd. Aufrufen · 0,60 s · noch etwa 3 s"},
        {12'345, CallFigure::Exact(44'698'325), 0.3,
         "0 % · 12.345 von 44,7 Mio. Aufrufen · 0,30 s · noch etwa 18 min 6 s"},
        // Nothing counted yet: no rate, so no time left.
        {0, CallFigure::Exact(2'862'984'010), 0.05, "0 % · 0 von 2,86 Mrd. Aufrufen · 0,05 s"},
        // Done: nothing left to estimate.
        {44'698'325, CallFigure::Exact(44'698'325), 0.05, "100 % · 44,7 von 44,7 Mio. Aufrufen · 0,05 s"},
        {44'600'000, CallFigure::Exact(44'698'325), 1.0,
         "99 % · 44,6 von 44,7 Mio. Aufrufen · 1,0 s · noch weniger als 1 s"},
    };
    for (const auto& [done, total, elapsed, line] : table) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ui::ProgressLine(done, total, elapsed), line);
    }
}

TEST(ProgressText, AWholeOfAYearOrMoreIsToldInYearsWithTheWayOut) {
    // Q(100) goes beyond 10^20 calls; at a billion calls a second that is
    // thousands of years.
    EXPECT_EQ(ui::ProgressLine(1'000'000'000, CallFigure::About(3.7147e20), 1.0),
              "0 % · 1,00 Mrd. von 3,71 · 10^20 Aufrufen · 1,0 s · noch etwa 12.000 Jahre – Esc bricht ab");
    EXPECT_EQ(ui::ProgressLine(1, CallFigure::About(1.1e20), 3.0),
              "0 % · 1 von 1,10 · 10^20 Aufrufen · 3,0 s · noch etwa 1,0 · 10^13 Jahre – Esc bricht ab");
    // Just under a year in all: no hint.
    const std::string underAYear = ui::ProgressLine(1000, CallFigure::Exact(2000), kYear / 2 - 1);
    EXPECT_EQ(underAYear.find("Esc"), std::string::npos) << underAYear;
    // Half a year spent, more than half a year left: the whole is over a year.
    const std::string overAYear = ui::ProgressLine(1000, CallFigure::Exact(2001), kYear / 2);
    EXPECT_NE(overAYear.find("– Esc bricht ab"), std::string::npos) << overAYear;
}

TEST(ProgressText, TheStartSpokenTellsTheSameTimeLeftAndAlwaysTheWayOut) {
    struct Case {
        std::uint64_t done;
        CallFigure total;
        double elapsed;
        std::string spoken;
    };
    const std::vector<Case> table = {
        {1'073'000'000, CallFigure::Exact(2'900'000'000), 2.4, "Berechnung läuft, noch etwa 4 s; Esc bricht ab"},
        {1'000'000'000, CallFigure::About(3.7147e20), 1.0, "Berechnung läuft, noch etwa 12.000 Jahre; Esc bricht ab"},
        {44'600'000, CallFigure::Exact(44'698'325), 1.0, "Berechnung läuft, noch weniger als 1 s; Esc bricht ab"},
        // Nothing counted yet: no time left to tell.
        {0, CallFigure::Exact(2'862'984'010), 0.3, "Berechnung läuft; Esc bricht ab"},
    };
    for (const auto& [done, total, elapsed, spoken] : table) {
        SCOPED_TRACE(spoken);
        EXPECT_EQ(ui::StartedText(done, total, elapsed), spoken);
    }
}

TEST(ProgressText, WhereItStandsTellsPercentTimeLeftAndAlwaysTheWayOut) {
    struct Case {
        std::uint64_t done;
        CallFigure total;
        double elapsed;
        std::string told;
    };
    const std::vector<Case> table = {
        {1'073'000'000, CallFigure::Exact(2'900'000'000), 2.4, "Berechnung läuft: 37 %, noch etwa 4 s; Esc bricht ab"},
        {1'000'000'000, CallFigure::About(3.7147e20), 1.0,
         "Berechnung läuft: 0 %, noch etwa 12.000 Jahre; Esc bricht ab"},
        {44'600'000, CallFigure::Exact(44'698'325), 1.0, "Berechnung läuft: 99 %, noch weniger als 1 s; Esc bricht ab"},
        {0, CallFigure::Exact(2'862'984'010), 0.3, "Berechnung läuft: 0 %; Esc bricht ab"},
        {2'000'000'000, CallFigure::AboutPowerOfTen(418.3), 2.0,
         "Berechnung läuft: 0 %, noch etwa 6,3 · 10^401 Jahre; Esc bricht ab"},
    };
    for (const auto& [done, total, elapsed, told] : table) {
        SCOPED_TRACE(told);
        EXPECT_EQ(ui::RunningText(done, total, elapsed), told);
    }
}

TEST(ProgressText, CountsBeyondTheRangeOfADoubleStillRead) {
    // Q(2000) makes some 10^418 calls; Q(87001) some 10^18182. Two seconds for
    // two billion calls leave 2 · 10^409 s, 6,3 · 10^401 years.
    const CallFigure huge = CallFigure::AboutPowerOfTen(418.3);
    EXPECT_EQ(ui::ProgressLine(2'000'000'000, huge, 2.0),
              "0 % · 2,00 Mrd. von 2,00 · 10^418 Aufrufen · 2,0 s · noch etwa 6,3 · 10^401 Jahre – Esc bricht ab");
    EXPECT_EQ(ui::ProgressLine(0, CallFigure::AboutPowerOfTen(18182.0), 0.5),
              "0 % · 0 von 1,00 · 10^18182 Aufrufen · 0,50 s");
    EXPECT_EQ(ui::FractionDone(2'000'000'000, huge), 0.0);
    EXPECT_EQ(ui::PercentDone(2'000'000'000, huge), 0);
    EXPECT_EQ(ui::CostText(huge, 1999, 1.0), "etwa 2,00 · 10^418 Aufrufe, größte Tiefe 1.999, 1,0 s");
}

TEST(Cost, TellsCallsDeepestNestingAndTime) {
    EXPECT_EQ(ui::CostText(CallFigure::Exact(44'698'325), 8191, 0.05),
              "44.698.325 Aufrufe, größte Tiefe 8.191, 0,05 s");
    EXPECT_EQ(ui::CostText(CallFigure::Exact(1), 1, 0.0), "1 Aufruf, größte Tiefe 1, 0,00 s");
    EXPECT_EQ(ui::CostText(CallFigure::Exact(2'862'984'010), 65'535, 4.27),
              "2.862.984.010 Aufrufe, größte Tiefe 65.535, 4,3 s");
    EXPECT_EQ(ui::CostText(CallFigure::About(3.7147e20), 99, 1.1e11),
              "etwa 3,71 · 10^20 Aufrufe, größte Tiefe 99, 3.500 Jahre");
}

} // namespace
