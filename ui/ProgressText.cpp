// SPDX-License-Identifier: MIT
#include "ui/ProgressText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace ui {

namespace {

// The raised digits 0 to 9 and the raised minus, in UTF-8.
constexpr std::array<const char*, 10> kRaisedDigits = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
constexpr const char* kRaisedMinus = "⁻";
// Between the figures of a power of ten: the multiplication dot.
constexpr const char* kTimes = " · ";

// The logarithm of zero seconds. Raised back with std::pow it gives exactly 0, which TimeLeftText
// words as less than a second.
constexpr double kNone = -std::numeric_limits<double>::infinity();
// Times are carried as the logarithm of seconds, so subtracting this turns them into years without
// leaving the range of a double.
const double kLog10Year = std::log10(kSecondsPerYear);

// The value whose decimal logarithm is `log10value`, rounded to `digits`
// significant digits, as the decimal exponent of its leading digit and the
// digits as a whole number (value ≈ digits · 10^(exponent - digits + 1)).
std::pair<int, double> SignificantOfLog(double log10value, int digits) {
    // Rounded down rather than cut off, so a logarithm of -0.3 (about 0.5) gets the exponent -1
    // and the mantissa keeps all its digits.
    int exponent = static_cast<int>(std::floor(log10value));
    double mantissa = std::round(std::pow(10.0, log10value - exponent + digits - 1));
    // Rounding can carry into one digit more: 999.6 million at three digits gives 1000 with
    // exponent 8, which becomes 100 with exponent 9.
    if (mantissa >= std::pow(10.0, digits)) {
        mantissa /= 10;
        ++exponent;
    }
    return {exponent, mantissa};
}

// The value must be above zero: the logarithm of 0 is minus infinity, whose floor does not fit the
// int exponent.
std::pair<int, double> Significant(double value, int digits) { return SignificantOfLog(std::log10(value), digits); }

// A count from 10^15 on: {"1,23", "· 10²⁰"}.
std::pair<std::string, std::string> PowerParts(double log10count) {
    const auto [exponent, mantissa] = SignificantOfLog(log10count, 3);
    // Skips the first space of kTimes, as Joined puts its own between number and unit.
    return {DecimalNumber(mantissa / 100, 2), std::string(kTimes + 1) + PowerOfTen(exponent)};
}

// A count as its number and its unit, so that two counts of the same unit can
// share it: {"2,90", "Mrd."}, {"1,23", "· 10²⁰"}, {"44.698", ""}.
std::pair<std::string, std::string> CountParts(double count) {
    // Keeps llround and the cast to an unsigned number defined: what is negative or not finite
    // counts as 0.
    if (!std::isfinite(count) || count < 0) count = 0;
    if (count < 1e6) return {GroupedNumber(static_cast<std::uint64_t>(std::llround(count))), ""};
    const auto [exponent, mantissa] = Significant(count, 3);
    // Tested on the rounded exponent: 9.996 · 10^14 rounds up to 10^15 and must leave here, or the
    // index below would run past kUnits.
    if (exponent >= 15) return PowerParts(std::log10(count));
    static constexpr std::array<const char*, 3> kUnits = {"Mio.", "Mrd.", "Bio."};
    // The exponent of the unit, a multiple of three, with as many decimals as make three digits in
    // all. For 1.72 · 10^13 the exponent is 13, the group 12 and one decimal is left: 172 · 10^-1
    // gives "17,2" and "Bio.".
    const int group = exponent / 3 * 3;
    const int decimals = 2 - (exponent - group);
    return {DecimalNumber(mantissa * std::pow(10.0, exponent - 2 - group), decimals),
            kUnits[static_cast<std::size_t>(group / 3 - 2)]};
}

std::string Joined(const std::pair<std::string, std::string>& parts) {
    return parts.second.empty() ? parts.first : parts.first + " " + parts.second;
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return GroupedNumber(count) + " " + (count == 1 ? one : many);
}

// Two significant digits: more would claim a precision that a span of years
// does not have.
std::string YearsTextOfLog(double log10years) {
    const double years = std::pow(10.0, log10years);
    // From 9.95 on one decimal would show "10,0", so two significant digits take over. A span past
    // the range of a double is infinite here and goes on to the forms made from the logarithm.
    if (years < 9.95) return DecimalNumber(years, 1) + " Jahre";
    const auto [exponent, mantissa] = SignificantOfLog(log10years, 2);
    if (exponent < 6) {
        // The mantissa has two digits, hence one less in the exponent: 12 with exponent 3 is 12 ·
        // 10^2, shown as "1.200 Jahre".
        return GroupedNumber(static_cast<std::uint64_t>(std::llround(mantissa * std::pow(10.0, exponent - 1)))) +
               " Jahre";
    }
    return DecimalNumber(mantissa / 10, 1) + kTimes + PowerOfTen(exponent) + " Jahre";
}

std::string YearsText(double years) { return YearsTextOfLog(std::log10(years)); }

// A count of calls, also one past the range of a double.
std::pair<std::string, std::string> TotalParts(const CallFigure& total) {
    // Past a double the magnitude is infinite and only the logarithm still tells the size.
    return std::isfinite(total.magnitude) ? CountParts(total.magnitude) : PowerParts(total.log10);
}

// Digits with a dot between groups of three.
std::string Grouped(const std::string& digits) {
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in where the digits still to come are a multiple of three: in "44698" before
        // the third digit, giving "44.698". The text must be bare digits, since a sign would be
        // counted as one.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
        text += digits[i];
    }
    return text;
}

// "1,07 von 2,90 Mrd. Aufrufen": the calls done share the total's unit where
// they have the same.
std::string CallsText(std::uint64_t done, const CallFigure& total) {
    auto doneParts = CountParts(static_cast<double>(done));
    const auto totalParts = TotalParts(total);
    // Compared after rounding, by the unit's text, so two powers share theirs only when the
    // exponents are equal. With its unit cleared, Joined writes the first number alone.
    if (doneParts.second == totalParts.second) doneParts.second.clear();
    return Joined(doneParts) + " von " + Joined(totalParts) + " Aufrufen";
}

std::string ElapsedText(double seconds) { return DurationText(seconds) + " vergangen"; }

constexpr const char* kEscape = "Esc bricht ab";

// The rounding step of an estimate of `seconds` (under a year).
double StepAt(double seconds) {
    // Pairs of an upper bound, itself excluded, and the step below it, in rising order, as the
    // first match wins: 570 s rounds to 30 s, 600 s already to 60 s.
    static constexpr std::array<std::pair<double, double>, 7> kSteps = {{
        {10, 1},
        {60, 5},
        {600, 30},
        {3600, 60},
        {36'000, 600},
        {86'400, 3600},
        {864'000, 21'600},
    }};
    for (const auto& [below, step] : kSteps) {
        if (seconds < below) return step;
    }
    return 86'400;
}

// The widest texts of each field for a calculation of `total` calls.
std::vector<std::string> PercentWidest(const CallFigure& total) {
    std::vector<std::string> widest = {"100 %", "99 %"};
    // The least share there is: one call.
    const double least = 2 - total.log10;
    // `least` is the logarithm of one call's share in percent. With 1,000 calls it is -1, a share
    // of 0.1 %, so the form with three decimals is reached but not the longer ones.
    if (least < 0) widest.emplace_back("0,999 %");
    if (least < -1) widest.emplace_back("0,0999 %");
    if (least < -2) widest.emplace_back("0,00999 %");
    // The lowest exponent a share can have, taken for the longest power. A million calls give -4,
    // the first exponent PercentText writes as a power.
    if (least < -3)
        widest.push_back("9,99" + std::string(kTimes) + PowerOfTen(static_cast<int>(std::floor(least))) + " %");
    return widest;
}

std::vector<std::string> CallsWidest(const CallFigure& total) {
    // The largest count without a unit. The loops add one count for each place the comma can take
    // with each unit, then the powers up to 10^19, the last that fits 64 bits.
    std::vector<double> counts = {999'999};
    for (const double group : {1e6, 1e9, 1e12}) {
        for (const double digits : {1.0, 10.0, 100.0}) counts.push_back(group * digits);
    }
    for (int exponent = 15; exponent <= 19; ++exponent) counts.push_back(std::pow(10.0, exponent));
    std::vector<std::string> widest;
    for (const double count : counts) {
        // Counts above the total cannot come up and would reserve room for nothing. An infinite
        // magnitude lets all of them through.
        if (!(count <= total.magnitude)) continue;
        widest.push_back(CallsText(static_cast<std::uint64_t>(count), total));
    }
    if (total.exact) widest.push_back(CallsText(*total.exact, total));
    // A small total without an exact figure passes none of the counts; one text must remain, or
    // the field would be laid out with no width.
    if (widest.empty()) widest.push_back(CallsText(0, total));
    return widest;
}

std::vector<std::string> ElapsedWidest() {
    return {ElapsedText(0), ElapsedText(59 * 60 + 59), ElapsedText(23 * 3600 + 59 * 60),
            ElapsedText(364 * 86'400 + 23 * 3600)};
}

// Every form an estimate can take, where at least one call a second is made.
std::vector<std::string> LeftWidest(const CallFigure& total) {
    // At one call a second the seconds left equal the calls left, so the logarithm of the total
    // bounds the estimate. Slower runs can outgrow the widths reserved here.
    const double most = std::max(total.log10, 0.0);
    std::vector<std::string> widest = {TimeLeftText(std::nullopt), TimeLeftText(TimeLeft{})};
    // Up to 842,400 each figure is the last multiple of its rounding step below a bound in StepAt:
    // 60 - 5 = 55, 600 - 30 = 570. The last one is the highest whole day under a year.
    for (const double seconds : {55.0, 570.0, 3540.0, 35'400.0, 82'800.0, 842'400.0, 364.0 * 86'400}) {
        if (std::log10(seconds) <= most) widest.push_back(TimeLeftText(TimeLeft{std::log10(seconds)}));
    }
    for (const double years : {9.9, 990'000.0}) {
        if (std::log10(years) + kLog10Year <= most)
            widest.push_back(TimeLeftText(TimeLeft{std::log10(years) + kLog10Year}));
    }
    const double years = most - kLog10Year;
    // The largest mantissa with the highest exponent the total allows. It may lie above the total,
    // which does no harm, as the text is only measured.
    if (years >= 6) widest.push_back(TimeLeftText(TimeLeft{std::floor(years) + std::log10(9.9) + kLog10Year}));
    return widest;
}

// `text` with every digit made the widest one, raised ones the widest raised.
std::string Widened(std::string_view text, std::string_view digit, std::string_view raised) {
    std::string widened;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] >= '0' && text[i] <= '9') {
            widened += digit;
            ++i;
            continue;
        }
        const auto isRaised = [&](const char* one) {
            const std::string_view each(one);
            // Gives the length in bytes, as raised digits take two or three in UTF-8. Near the end
            // substr returns less, which then does not match.
            return text.substr(i, each.size()) == each ? each.size() : 0;
        };
        std::size_t length = 0;
        for (const char* one : kRaisedDigits) length = std::max(length, isRaised(one));
        if (length > 0) {
            widened += raised;
            i += length;
        } else {
            // Other characters are copied byte by byte; since the bytes keep their order, those of
            // several bytes stay whole.
            widened += text[i++];
        }
    }
    return widened;
}

std::string WidestOf(const auto& candidates, const MeasureText& measure) {
    std::string widest;
    // Below any real width, so that a candidate measured as 0 is still taken. Of equally wide ones
    // the first stays.
    double most = -1;
    for (const auto& candidate : candidates) {
        const double width = measure(candidate);
        if (width > most) {
            most = width;
            widest = candidate;
        }
    }
    return widest;
}

} // namespace

std::string GroupedNumber(std::uint64_t value) { return Grouped(std::to_string(value)); }

std::string DecimalNumber(double value, int decimals) {
    if (!std::isfinite(value) || value < 0) value = 0;
    // Also bounds the length: 309 digits, the point and 9 decimals make 319 characters, so the
    // conversion fits the buffer and its error code needs no look.
    decimals = std::clamp(decimals, 0, 9);
    // Fixed notation of a double has at most 309 digits before the point.
    std::array<char, 400> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals).ptr;
    const std::string fixed(buffer.data(), end);
    const std::size_t point = fixed.find('.');
    std::string text = Grouped(fixed.substr(0, point));
    // With no decimals there is no point, and the grouped digits are the whole text. Otherwise a
    // comma replaces it and the decimals stay ungrouped: 1234.5 becomes "1.234,5".
    if (point != std::string::npos) text.append(",").append(fixed, point + 1);
    return text;
}

std::string PowerOfTen(int exponent) {
    std::string text = "10";
    if (exponent < 0) text += kRaisedMinus;
    // Widened before the sign is turned, since the lowest int has no positive counterpart of its
    // own type.
    const std::string digits = std::to_string(exponent < 0 ? -static_cast<long long>(exponent) : exponent);
    for (const char digit : digits) text += kRaisedDigits[static_cast<std::size_t>(digit - '0')];
    return text;
}

std::string CountText(double count) { return Joined(CountParts(count)); }

std::string DurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds >= kSecondsPerYear) return YearsText(seconds / kSecondsPerYear);
    if (seconds < 1) return DecimalNumber(seconds, 2) + " s";
    if (seconds < 9.95) return DecimalNumber(seconds, 1) + " s";
    // Rounded before the unit is chosen, so 59.6 s becomes 60 and reads "1 min", never "60 s".
    const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";

    // Two units say enough; the smaller is left out when it is zero.
    const auto pair = [](const std::string& big, std::uint64_t small, const char* smallUnit) {
        return small == 0 ? big : big + " " + std::to_string(small) + " " + smallUnit;
    };
    if (whole < 3600) return pair(std::to_string(whole / 60) + " min", whole % 60, "s");
    // The seconds are cut off, not rounded, so the minutes cannot reach 60: 3 h 59 min 59 s reads
    // "3 h 59 min".
    if (whole < 86400) return pair(std::to_string(whole / 3600) + " h", whole % 3600 / 60, "min");
    return pair(Plural(whole / 86400, "Tag", "Tage"), whole % 86400 / 3600, "h");
}

int PercentDone(std::uint64_t done, const CallFigure& total) {
    // The one way to 100: without an exact total, or one call short of it, the clamp below holds
    // the figure at 99.
    if (total.exact && done >= *total.exact) return 100;
    if (!(total.magnitude > 0)) return 0;
    // Rounded down, so no percent shows before it is reached. An infinite magnitude gives 0, and
    // PercentText then works from the logarithms.
    const long double percent = std::floor(100.0L * static_cast<long double>(done) / total.magnitude);
    return static_cast<int>(std::clamp(percent, 0.0L, 99.0L));
}

double FractionDone(std::uint64_t done, const CallFigure& total) {
    if (total.exact && done >= *total.exact) return 1;
    if (!(total.magnitude > 0)) return 0;
    // Without an exact total this can reach 1 while PercentDone stays at 99.
    return std::clamp(static_cast<double>(done) / total.magnitude, 0.0, 1.0);
}

std::string PercentText(std::uint64_t done, const CallFigure& total) {
    const int whole = PercentDone(done, total);
    if (whole >= 1 || done == 0 || !(total.log10 > 0)) return std::to_string(whole) + " %";
    // Works on logarithms, so the total may exceed a double. 5,000 calls of 1.72 · 10^13 give
    // 3.699 + 2 - 13.236 = -7.537: exponent -8, digits 290, shown as "2,90 · 10⁻⁸ %".
    const double log10percent = std::log10(static_cast<double>(done)) + 2 - total.log10;
    int exponent = static_cast<int>(std::floor(log10percent));
    // Three significant digits, rounded down; a hair above so that a share
    // that is exactly on a digit is not shown one below it.
    double digits = std::floor(std::pow(10.0, log10percent - exponent + 2) * (1 + 1e-12));
    if (digits >= 1000) {
        digits /= 10;
        ++exponent;
    }
    // Rounding can lift the share to 1 % here although PercentDone found less; the text stays
    // below 1 to agree with it.
    if (exponent >= 0) return "0,999 %";
    // The decimals grow as the share shrinks, to keep three digits: 250 with exponent -1 reads
    // "0,250 %", with exponent -3 "0,00250 %".
    if (exponent >= -3) return DecimalNumber(digits * std::pow(10.0, exponent - 2), 2 - exponent) + " %";
    return DecimalNumber(digits / 100, 2) + kTimes + PowerOfTen(exponent) + " %";
}

TimeLeft RoundedTimeLeft(double log10Seconds) {
    if (std::isnan(log10Seconds)) return {};
    if (log10Seconds < kLog10Year) {
        const double seconds = std::pow(10.0, log10Seconds);
        const double step = StepAt(seconds);
        // To the nearest multiple of the step: 47 s with a step of 5 becomes 45 s. Under half a
        // second the result is 0, stored as kNone.
        const double rounded = std::round(seconds / step) * step;
        return {rounded > 0 ? std::log10(rounded) : kNone};
    }
    const double log10years = log10Seconds - kLog10Year;
    if (std::pow(10.0, log10years) < 9.95) {
        return {std::log10(std::round(std::pow(10.0, log10years) * 10) / 10) + kLog10Year};
    }
    const auto [exponent, mantissa] = SignificantOfLog(log10years, 2);
    // Puts the rounded figure back together as a logarithm: 12 with exponent 3 is log10(12) + 2,
    // that is 1,200 years.
    return {std::log10(mantissa) + exponent - 1 + kLog10Year};
}

TimeLeft NextTimeLeft(const std::optional<TimeLeft>& shown, double log10Seconds) {
    if (!shown || std::isnan(log10Seconds)) return RoundedTimeLeft(log10Seconds);
    const double was = shown->log10Seconds;
    if (std::max(was, log10Seconds) < kLog10Year) {
        const double wasSeconds = std::pow(10.0, was);
        const double nowSeconds = std::pow(10.0, log10Seconds);
        const double step = std::min(StepAt(wasSeconds), StepAt(nowSeconds));
        // Rounding alone moves a figure by up to half a step; the extra quarter keeps an estimate
        // near the middle from flipping to and fro. With 45 s shown, 48.5 s leaves it, while 49 s
        // brings 50 s.
        return std::abs(nowSeconds - wasSeconds) <= 0.75 * step ? *shown : RoundedTimeLeft(log10Seconds);
    }
    // Years, two significant digits: a step is a tenth of the leading digit
    // of the smaller figure (of a year below ten years).
    const double wasYears = was - kLog10Year;
    const double nowYears = log10Seconds - kLog10Year;
    // Figures a factor of ten or more apart need no closer look. Written as a negation so that a
    // difference that is not a number also brings a new figure.
    if (!(std::abs(nowYears - wasYears) < 1)) return RoundedTimeLeft(log10Seconds);
    const double exponent = std::max(0.0, std::floor(std::min(wasYears, nowYears)));
    // Both are scaled by the smaller one's power of ten, which keeps them in range however long
    // the span. With 1,200 years shown, 1,270 is 0.07 apart and changes nothing; 1,280 is 0.08
    // apart and shows 1,300.
    const double apart = std::abs(std::pow(10.0, nowYears - exponent) - std::pow(10.0, wasYears - exponent));
    return apart <= 0.075 ? *shown : RoundedTimeLeft(log10Seconds);
}

std::string TimeLeftText(const std::optional<TimeLeft>& left) {
    if (!left) return "Restzeit wird gemessen";
    if (left->log10Seconds >= kLog10Year) return "noch etwa " + YearsTextOfLog(left->log10Seconds - kLog10Year);
    const double seconds = std::pow(10.0, left->log10Seconds);
    // Undoes the small error of going through the logarithm, so that a stored 45 s does not come
    // back as 44.
    const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
    if (whole == 0) return "noch weniger als 1 s";
    // Not left to DurationText, which would give an estimate under ten seconds a decimal.
    if (whole < 60) return "noch etwa " + std::to_string(whole) + " s";
    return "noch etwa " + DurationText(static_cast<double>(whole));
}

ProgressRows ProgressFields(std::uint64_t done, const CallFigure& total, double elapsedSeconds,
                            const std::optional<TimeLeft>& left) {
    // Each field carries its widest texts beside the current one, and these depend on the total
    // alone, not on the calls done, so the layout can hold still for the whole run.
    return {
        {{PercentText(done, total), PercentWidest(total)}, {CallsText(done, total), CallsWidest(total)}},
        // The time so far goes first where the room is short, then the way
        // out, which the screen reader's texts still tell.
        {{ElapsedText(elapsedSeconds), ElapsedWidest(), 1},
         {TimeLeftText(left), LeftWidest(total)},
         {kEscape, {kEscape}, 2}},
    };
}

namespace {

std::vector<std::string> LinesOf(const ProgressRows& rows, double width, const MeasureText& measure) {
    std::array<std::string, 10> digits;
    for (std::size_t i = 0; i < digits.size(); ++i) digits[i] = std::string(1, static_cast<char>('0' + i));
    // Digits may differ in width within a font, so the widest is measured and stands in for all of
    // them.
    const std::string digit = WidestOf(digits, measure);
    const std::string raised = WidestOf(kRaisedDigits, measure);
    const double separator = measure(kFieldSeparator);

    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        double used = 0;
        for (const ProgressField& field : row) {
            double fieldWidth = 0;
            for (const std::string& each : field.widest)
                fieldWidth = std::max(fieldWidth, measure(Widened(each, digit, raised)));
            // Breaks by the reserved width, not the current text's, so fields do not jump between
            // lines as figures change. A field wider than the whole line still gets one, as an
            // empty line is never broken.
            if (!line.empty() && used + separator + fieldWidth > width) {
                lines.push_back(line);
                line.clear();
            }
            if (line.empty()) {
                line = field.text;
                used = fieldWidth;
            } else {
                line.append(kFieldSeparator).append(field.text);
                used += separator + fieldWidth;
            }
        }
        // Every row starts on a new line; one whose fields were all dropped leaves none behind.
        if (!row.empty()) lines.push_back(line);
    }
    return lines;
}

} // namespace

std::vector<std::string> ProgressLines(const ProgressRows& rows, double width, const MeasureText& measure,
                                       std::size_t mostLines) {
    ProgressRows kept = rows;
    std::vector<std::string> lines = LinesOf(kept, width, measure);
    while (lines.size() > mostLines) {
        // The spare field of the lowest rank still shown.
        ProgressRows::iterator row = kept.end();
        std::vector<ProgressField>::iterator spare;
        for (auto each = kept.begin(); each != kept.end(); ++each) {
            for (auto field = each->begin(); field != each->end(); ++field) {
                // The iterator `spare` is set together with `row` and must not be read before. Of
                // equal ranks the first found goes; fields of rank 0 are never dropped.
                if (field->spare > 0 && (row == kept.end() || field->spare < spare->spare)) {
                    row = each;
                    spare = field;
                }
            }
        }
        // With nothing left to drop, the result may hold more lines than asked for.
        if (row == kept.end()) break;
        row->erase(spare);
        // Laid out anew from the start, as a dropped field can let later ones move up. Each turn
        // removes one field, so the loop ends.
        lines = LinesOf(kept, width, measure);
    }
    return lines;
}

std::string ProgressDescription(const ProgressRows& rows) {
    std::string description;
    for (const auto& row : rows) {
        for (const ProgressField& field : row) description += (description.empty() ? "" : ", ") + field.text;
    }
    return description;
}

std::string StartedText(const std::optional<TimeLeft>& left) {
    return "Berechnung läuft" + (left ? ", " + TimeLeftText(left) : std::string()) + "; Esc bricht ab";
}

std::string RunningText(std::uint64_t done, const CallFigure& total, const std::optional<TimeLeft>& left) {
    return "Berechnung läuft: " + PercentText(done, total) + (left ? ", " + TimeLeftText(left) : std::string()) +
           "; Esc bricht ab";
}

std::string CostText(const CallFigure& calls, int deepestNesting, double seconds) {
    // An exact count is written out in full, with its singular; any other is rounded to three
    // digits and marked "etwa".
    const std::string count =
        calls.exact ? Plural(*calls.exact, "Aufruf", "Aufrufe") : "etwa " + Joined(TotalParts(calls)) + " Aufrufe";
    return count + ", größte Tiefe " + GroupedNumber(static_cast<std::uint64_t>(std::max(deepestNesting, 0))) + ", " +
           DurationText(seconds);
}

} // namespace ui
