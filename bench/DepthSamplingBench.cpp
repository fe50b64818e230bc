// SPDX-License-Identifier: MIT
// The checked recursion while its depth is sampled (calc/DepthSampler.h)
// against the same calculation unsampled, alternating in one run so that a
// change in the machine's load weighs on both alike. "ratio" is sampled /
// unsampled over all runs, "median" the middle one of the pairs' ratios; the
// target is at most 1.01. "samples" is how many depths a sampled run gave.

#include "bench/Alternate.h"
#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/DepthSampler.h"
#include "calc/HofstadterQ.h"

#include <benchmark/benchmark.h>

namespace {

using calc::Integer;
using calc::Recursion;

void SampledAgainstUnsampled(benchmark::State& state, Recursion recursion, const calc::DeepCalculation::Work& work) {
    double samples = 0;
    const auto unsampled = bench::OnDeepStack(work);
    const bench::Alternation seconds = bench::Alternate(
        state,
        [&] {
            // Started and stopped outside the time taken.
            const calc::DepthSampler sampler(recursion);
            const double one = unsampled();
            samples += static_cast<double>(sampler.Samples().size());
            return one;
        },
        unsampled);
    state.counters["ratio"] = seconds.Ratio();
    state.counters["median"] = seconds.Median();
    state.counters["samples"] = samples / static_cast<double>(state.iterations());
}

void BM_Sampled_Ackermann3(benchmark::State& state) {
    const auto m = static_cast<Integer>(state.range(0));
    SampledAgainstUnsampled(state, Recursion::kAckermann,
                            [m](const calc::CancelToken& c) { return calc::Ackermann(3, m, c); });
}
void BM_Sampled_SequentialQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    SampledAgainstUnsampled(state, Recursion::kHofstadterQ,
                            [x](const calc::CancelToken& c) { return calc::SequentialHofstadterQ(x, c); });
}
void BM_Sampled_ParallelQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    SampledAgainstUnsampled(state, Recursion::kHofstadterQ,
                            [x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); });
}

// Each run lasts half a second or more, some twenty samples.
BENCHMARK(BM_Sampled_Ackermann3)->Arg(11)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sampled_SequentialQ)->Arg(36)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sampled_ParallelQ)->Arg(40)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
