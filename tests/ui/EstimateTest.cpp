// SPDX-License-Identifier: MIT
#include "ui/Estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using ui::CallFigure;

// Feeds `estimate` samples every quarter of a second, as the window's tick
// takes them, from `from` to `to` seconds, with the calls done at each time.
void Feed(ui::Estimate& estimate, double from, double to, const std::function<double(double)>& done) {
    for (double t = from; t <= to + 1e-9; t += 0.25) estimate.Add(t, static_cast<std::uint64_t>(std::llround(done(t))));
}

double SecondsLeft(const ui::Estimate& estimate) { return std::pow(10.0, estimate.Log10SecondsLeft().value()); }

// Q's start: its workers join over the first second, at a tenth of the rate
// that follows.
double StartThenSteady(double t) { return t < 1 ? 1e8 * t : 1e8 + 1e9 * (t - 1); }

TEST(Estimate, ForgetsASlowStart) {
    const CallFigure total = CallFigure::Exact(100'000'000'000);
    ui::Estimate estimate(total);
    Feed(estimate, 0.25, 2.0, StartThenSteady);
    // From 2 s on the window holds none of the start: 1e9 calls a second.
    EXPECT_DOUBLE_EQ(estimate.CallsPerSecond().value(), 1e9);
    EXPECT_NEAR(SecondsLeft(estimate), (1e11 - 1.1e9) / 1e9, 1e-6);
    Feed(estimate, 2.25, 5.0, StartThenSteady);
    EXPECT_NEAR(SecondsLeft(estimate), 95.9, 1e-6);
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch etwa 1 min 30 s");
    // The average since the start would tell 5 s / 4,1 Mrd. calls for the
    // 95,9 Mrd. left: 117 s, a fifth too long.
}

TEST(Estimate, FollowsAChangeOfTheRateWithinItsLongestWindow) {
    const CallFigure total = CallFigure::Exact(1'000'000'000'000);
    // 1e9 calls a second for a minute, then half that, as other work starts.
    const auto done = [](double t) { return t < 60 ? 1e9 * t : 6e10 + 5e8 * (t - 60); };
    ui::Estimate estimate(total);
    Feed(estimate, 0.25, 60, done);
    EXPECT_DOUBLE_EQ(estimate.CallsPerSecond().value(), 1e9);
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch etwa 16 min");
    Feed(estimate, 60.25, 75, done);
    // Half of the window at each rate.
    EXPECT_NEAR(estimate.CallsPerSecond().value(), 7.5e8, 1e3);
    Feed(estimate, 75.25, 60 + ui::Estimate::kLongestWindow, done);
    EXPECT_NEAR(estimate.CallsPerSecond().value(), 5e8, 1e-3);
    // 1e12 - 7.5e10 calls at 5e8 a second: 1.850 s.
    EXPECT_NEAR(SecondsLeft(estimate), 1850, 1e-6);
    // The figure follows two samples that call for it, a tick later.
    Feed(estimate, 90.25, 90.25, done);
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch etwa 31 min");
}

TEST(Estimate, TellsNothingUntilItHasARate) {
    const CallFigure total = CallFigure::Exact(2'862'984'010);
    ui::Estimate idle(total);
    EXPECT_FALSE(idle.Shown());
    idle.Add(0.05, 0);
    idle.Add(1.5, 0);
    EXPECT_FALSE(idle.Shown()) << "no call counted";

    // A start at a fifth of the rate that follows.
    const auto done = [](double t) { return t < 0.3 ? 1e8 * t : 3e7 + 5e8 * (t - 0.3); };
    ui::Estimate estimate(total);
    Feed(estimate, 0.05, 0.80, done);
    EXPECT_FALSE(estimate.Shown()) << "not within the first second";
    Feed(estimate, 1.05, 1.05, done);
    ASSERT_TRUE(estimate.Shown());
    // From the sample at 0,30 s: the slow start is left out.
    EXPECT_DOUBLE_EQ(estimate.CallsPerSecond().value(), 5e8);
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch etwa 5 s");
    // A sample out of order, or of no time at all, is left out.
    estimate.Add(1.05, 900'000'000);
    estimate.Add(0.20, 900'000'000);
    EXPECT_DOUBLE_EQ(estimate.CallsPerSecond().value(), 5e8);
    // Done: nothing left, shown from the second sample that tells it on.
    estimate.Add(1.5, 2'862'984'010);
    EXPECT_EQ(estimate.Log10SecondsLeft(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch etwa 5 s");
    estimate.Add(1.75, 2'862'984'010);
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch weniger als 1 s");

    // Where the samples come seldom, the window reaches back far enough.
    ui::Estimate sparse(total);
    sparse.Add(1.0, 100'000'000);
    sparse.Add(1.1, 150'000'000);
    EXPECT_FALSE(sparse.Shown()) << "samples that span less than 0,2 s";
    sparse.Add(1.3, 250'000'000);
    EXPECT_DOUBLE_EQ(sparse.CallsPerSecond().value(), 5e8);
}

TEST(Estimate, TellsTheYearsOfACountBeyondTheRangeOfADouble) {
    // Q(20000): 2,81 · 10⁴¹⁸⁰ calls at 1e9 a second.
    ui::Estimate estimate(CallFigure::AboutPowerOfTen(4180.448706));
    Feed(estimate, 0.25, 3, [](double t) { return 1e9 * t; });
    EXPECT_NEAR(estimate.Log10SecondsLeft().value(), 4171.448706, 1e-9);
    EXPECT_EQ(ui::TimeLeftText(estimate.Shown()), "noch etwa 8,9 · 10⁴¹⁶³ Jahre");
}

TEST(Estimate, AnUnevenRateDoesNotMakeTheFigureFlicker) {
    // Calls come in bursts, a fifth above and below 1e9 a second from sample
    // to sample, for 2e11 calls in all. Rounded as it comes, the estimate
    // would jump between two figures again and again; shown, it never goes
    // back and forth from one sample to the next, and once the window spans
    // a few samples (3 s) it only counts down.
    ui::Estimate estimate(CallFigure::Exact(200'000'000'000));
    struct Seen {
        double t;
        std::string text;
    };
    std::vector<Seen> shown;
    std::vector<std::string> rounded;
    std::vector<std::string> each;
    double done = 0;
    for (int i = 1; i <= 600; ++i) {
        done += (i % 2 == 0 ? 1.2 : 0.8) * 1e9 * 0.25;
        estimate.Add(0.25 * i, static_cast<std::uint64_t>(done));
        const std::string text = ui::TimeLeftText(estimate.Shown());
        each.push_back(text);
        if (shown.empty() || shown.back().text != text) shown.push_back({0.25 * i, text});
        if (estimate.Log10SecondsLeft()) {
            const std::string raw = ui::TimeLeftText(ui::RoundedTimeLeft(*estimate.Log10SecondsLeft()));
            if (rounded.empty() || rounded.back() != raw) rounded.push_back(raw);
        }
    }
    for (std::size_t i = 2; i < each.size(); ++i) {
        EXPECT_FALSE(each[i] == each[i - 2] && each[i] != each[i - 1]) << "flickers at sample " << i << ": " << each[i];
    }
    for (std::size_t i = 1; i < shown.size(); ++i) {
        if (shown[i].t < 3) continue;
        for (std::size_t j = 0; j + 1 < i; ++j) {
            if (shown[j].t >= 3) {
                EXPECT_NE(shown[i].text, shown[j].text) << "came back at " << shown[i].t << " s";
            }
        }
    }
    EXPECT_GT(rounded.size(), shown.size()) << "the estimate itself wavers across figures";
    EXPECT_EQ(shown.front().text, "Restzeit wird gemessen");
    EXPECT_EQ(shown.back().text, "noch etwa 50 s");
}

} // namespace
