// SPDX-License-Identifier: MIT
#include "ui/ProgressText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace ui {

namespace {

constexpr const char* kDot = " · ";

// An exponent as "^20": raised digits would be prettier, but the fonts the
// window falls back to lack most of them.
std::string Superscript(int exponent) {
    std::string text = "^";
    text += std::to_string(exponent);
    return text;
}

// The value whose decimal logarithm is `log10value`, rounded to `digits`
// significant digits, as the decimal exponent of its leading digit and the
// digits as a whole number (value ≈ digits · 10^(exponent - digits + 1)).
std::pair<int, double> SignificantOfLog(double log10value, int digits) {
    int exponent = static_cast<int>(std::floor(log10value));
    double mantissa = std::round(std::pow(10.0, log10value - exponent + digits - 1));
    if (mantissa >= std::pow(10.0, digits)) {
        mantissa /= 10;
        ++exponent;
    }
    return {exponent, mantissa};
}

std::pair<int, double> Significant(double value, int digits) { return SignificantOfLog(std::log10(value), digits); }

// A count from 10^15 on: {"1,23", "· 10^20"}.
std::pair<std::string, std::string> PowerParts(double log10count) {
    const auto [exponent, mantissa] = SignificantOfLog(log10count, 3);
    return {DecimalNumber(mantissa / 100, 2), "· 10" + Superscript(exponent)};
}

// A count as its number and its unit, so that two counts of the same unit can
// share it: {"2,90", "Mrd."}, {"1,23", "· 10^20"}, {"44.698", ""}.
std::pair<std::string, std::string> CountParts(double count) {
    if (!std::isfinite(count) || count < 0) count = 0;
    if (count < 1e6) return {GroupedNumber(static_cast<std::uint64_t>(std::llround(count))), ""};
    const auto [exponent, mantissa] = Significant(count, 3);
    if (exponent >= 15) return PowerParts(std::log10(count));
    static constexpr std::array<const char*, 3> kUnits = {"Mio.", "Mrd.", "Bio."};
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
    if (years < 9.95) return DecimalNumber(years, 1) + " Jahre";
    const auto [exponent, mantissa] = SignificantOfLog(log10years, 2);
    if (exponent < 6) {
        return GroupedNumber(static_cast<std::uint64_t>(std::llround(mantissa * std::pow(10.0, exponent - 1)))) +
               " Jahre";
    }
    return DecimalNumber(mantissa / 10, 1) + " · 10" + Superscript(exponent) + " Jahre";
}

std::string YearsText(double years) { return YearsTextOfLog(std::log10(years)); }

// A count of calls, also one past the range of a double.
std::pair<std::string, std::string> TotalParts(const CallFigure& total) {
    return std::isfinite(total.magnitude) ? CountParts(total.magnitude) : PowerParts(total.log10);
}

// An estimate in whole seconds at least: tenths would claim too much.
std::string EstimateText(double seconds) {
    if (seconds < 0.5) return "weniger als 1 s";
    if (seconds < 59.5) return std::to_string(std::llround(seconds)) + " s";
    return DurationText(seconds);
}

// Digits with a dot between groups of three.
std::string Grouped(const std::string& digits) {
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
        text += digits[i];
    }
    return text;
}

// What is left of a running calculation: "noch etwa 4 s", empty until a call
// has been counted and once all are done; whether the whole takes a year or
// more, so that the way out is worth saying.
struct TimeLeft {
    std::string text;
    bool years = false;
};

TimeLeft TimeLeftOf(std::uint64_t done, const CallFigure& total, double elapsedSeconds) {
    const bool finished = total.exact ? done >= *total.exact : static_cast<double>(done) >= total.magnitude;
    if (done == 0 || finished || !std::isfinite(elapsedSeconds)) return {};
    if (!std::isfinite(total.magnitude)) {
        // What is left is the whole, to any precision a line can show.
        const double log10years = std::log10(std::max(elapsedSeconds, 1e-3)) + total.log10 -
                                  std::log10(static_cast<double>(done)) - std::log10(kSecondsPerYear);
        return {"noch etwa " + YearsTextOfLog(log10years), true};
    }
    const double left = elapsedSeconds * (total.magnitude - static_cast<double>(done)) / static_cast<double>(done);
    return {std::string(left < 0.5 ? "noch " : "noch etwa ") + EstimateText(left),
            elapsedSeconds + left >= kSecondsPerYear};
}

} // namespace

std::string GroupedNumber(std::uint64_t value) { return Grouped(std::to_string(value)); }

std::string DecimalNumber(double value, int decimals) {
    if (!std::isfinite(value) || value < 0) value = 0;
    decimals = std::clamp(decimals, 0, 9);
    // Fixed notation of a double has at most 309 digits before the point.
    std::array<char, 400> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals).ptr;
    const std::string fixed(buffer.data(), end);
    const std::size_t point = fixed.find('.');
    std::string text = Grouped(fixed.substr(0, point));
    if (point != std::string::npos) text.append(",").append(fixed, point + 1);
    return text;
}

std::string CountText(double count) { return Joined(CountParts(count)); }

std::string DurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (seconds >= kSecondsPerYear) return YearsText(seconds / kSecondsPerYear);
    if (seconds < 1) return DecimalNumber(seconds, 2) + " s";
    if (seconds < 9.95) return DecimalNumber(seconds, 1) + " s";
    const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";

    // Two units say enough; the smaller is left out when it is zero.
    const auto pair = [](const std::string& big, std::uint64_t small, const char* smallUnit) {
        return small == 0 ? big : big + " " + std::to_string(small) + " " + smallUnit;
    };
    if (whole < 3600) return pair(std::to_string(whole / 60) + " min", whole % 60, "s");
    if (whole < 86400) return pair(std::to_string(whole / 3600) + " h", whole % 3600 / 60, "min");
    return pair(Plural(whole / 86400, "Tag", "Tage"), whole % 86400 / 3600, "h");
}

int PercentDone(std::uint64_t done, const CallFigure& total) {
    if (total.exact && done >= *total.exact) return 100;
    if (!(total.magnitude > 0)) return 0;
    const long double percent = std::floor(100.0L * static_cast<long double>(done) / total.magnitude);
    return static_cast<int>(std::clamp(percent, 0.0L, 99.0L));
}

double FractionDone(std::uint64_t done, const CallFigure& total) {
    if (total.exact && done >= *total.exact) return 1;
    if (!(total.magnitude > 0)) return 0;
    return std::clamp(static_cast<double>(done) / total.magnitude, 0.0, 1.0);
}

std::string ProgressLine(std::uint64_t done, const CallFigure& total, double elapsedSeconds) {
    auto doneParts = CountParts(static_cast<double>(done));
    const auto totalParts = TotalParts(total);
    if (doneParts.second == totalParts.second) doneParts.second.clear();

    std::string line = std::to_string(PercentDone(done, total)) + " %" + kDot + Joined(doneParts) + " von " +
                       Joined(totalParts) + " Aufrufen" + kDot + DurationText(elapsedSeconds);
    const TimeLeft left = TimeLeftOf(done, total, elapsedSeconds);
    if (!left.text.empty()) line += kDot + left.text + (left.years ? " – Esc bricht ab" : "");
    return line;
}

std::string StartedText(std::uint64_t done, const CallFigure& total, double elapsedSeconds) {
    const TimeLeft left = TimeLeftOf(done, total, elapsedSeconds);
    return "Berechnung läuft" + (left.text.empty() ? std::string() : ", " + left.text) + "; Esc bricht ab";
}

std::string RunningText(std::uint64_t done, const CallFigure& total, double elapsedSeconds) {
    const TimeLeft left = TimeLeftOf(done, total, elapsedSeconds);
    return "Berechnung läuft: " + std::to_string(PercentDone(done, total)) + " %" +
           (left.text.empty() ? std::string() : ", " + left.text) + "; Esc bricht ab";
}

std::string CostText(const CallFigure& calls, int deepestNesting, double seconds) {
    const std::string count =
        calls.exact ? Plural(*calls.exact, "Aufruf", "Aufrufe") : "etwa " + Joined(TotalParts(calls)) + " Aufrufe";
    return count + ", größte Tiefe " + GroupedNumber(static_cast<std::uint64_t>(std::max(deepestNesting, 0))) + ", " +
           DurationText(seconds);
}

} // namespace ui
