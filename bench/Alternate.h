// SPDX-License-Identifier: MIT
#pragma once

// Two variants of one piece of work timed in turn, in one run: a change in the
// machine's load between them weighs on both alike. Every benchmark that
// reports one variant against another uses this loop.

#include "calc/DeepCalculation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

// Seconds by the clock that `work()` takes.
template <class Work>
double SecondsOf(Work&& work) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What Alternate measured: the seconds of each variant over all runs, and
// measured / reference of each pair of runs.
struct Alternation {
    double measured = 0;
    double reference = 0;
    std::vector<double> pairs;

    // Measured / reference over all runs.
    double Ratio() const noexcept { return reference > 0 ? measured / reference : 0; }
    // The middle pair's ratio, which a run disturbed by the machine moves less.
    double Median() const {
        if (pairs.empty()) return 0;
        std::vector<double> sorted = pairs;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        return *middle;
    }
};

// Runs `measured()` and `reference()` once each per iteration of `state`, each
// going first every other time: whatever the first of a pair pays (a cold
// cache, a core waking up) weighs on both alike. Each returns the seconds of
// the work it times (SecondsOf), so that what it sets up around that work is
// not timed. The iteration's time is the measured variant's: give the
// benchmark UseManualTime.
template <class Measured, class Reference>
Alternation Alternate(benchmark::State& state, Measured measured, Reference reference) {
    Alternation seconds;
    bool measuredFirst = false;
    for (auto _ : state) {
        double one = 0;
        double other = 0;
        if (measuredFirst) {
            one = measured();
            other = reference();
        } else {
            other = reference();
            one = measured();
        }
        measuredFirst = !measuredFirst;
        seconds.measured += one;
        seconds.reference += other;
        seconds.pairs.push_back(other > 0 ? one / other : 0);
        state.SetIterationTime(one);
    }
    return seconds;
}

// A variant for Alternate: `work` on a calculation thread of its own (RunDeep),
// timed from the thread's start to its end.
inline auto OnDeepStack(calc::DeepCalculation::Work work) {
    return [work = std::move(work)] { return SecondsOf([&] { benchmark::DoNotOptimize(calc::RunDeep(work)); }); };
}

} // namespace bench
