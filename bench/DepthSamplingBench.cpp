// The checked recursion while its depth is sampled (calc/DepthSampler.h)
// against the same calculation unsampled, alternating in one run so that a
// change in the machine's load weighs on both alike. "ratio" is sampled /
// unsampled over all runs, "median" the middle one of the pairs' ratios; the
// target is at most 1.01. "samples" is how many depths a sampled run gave.

#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/DepthSampler.h"
#include "calc/HofstadterQ.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using calc::Integer;
using calc::Recursion;

void Alternate(benchmark::State& state, Recursion recursion, const calc::DeepCalculation::Work& work) {
    using Clock = std::chrono::steady_clock;
    double sampled = 0;
    double unsampled = 0;
    double samples = 0;
    std::vector<double> pairs;
    bool sampledFirst = false;
    for (auto _ : state) {
        // Each goes first every other time: whatever the first of a pair
        // pays (a cold cache, a core waking up) weighs on both alike.
        double one = 0;
        double other = 0;
        for (const bool sampling : {sampledFirst, !sampledFirst}) {
            std::optional<calc::DepthSampler> sampler;
            if (sampling) sampler.emplace(recursion);
            const auto start = Clock::now();
            benchmark::DoNotOptimize(calc::RunDeep(work));
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (sampling) {
                samples += static_cast<double>(sampler->Samples().size());
                sampled += seconds;
                one = seconds;
            } else {
                unsampled += seconds;
                other = seconds;
            }
        }
        sampledFirst = !sampledFirst;
        pairs.push_back(one / other);
        state.SetIterationTime(one);
    }
    state.counters["ratio"] = sampled / unsampled;
    // The middle pair's ratio, which a run disturbed by the machine moves less.
    std::nth_element(pairs.begin(), pairs.begin() + static_cast<long>(pairs.size() / 2), pairs.end());
    state.counters["median"] = pairs.empty() ? 0 : pairs[pairs.size() / 2];
    state.counters["samples"] = samples / static_cast<double>(state.iterations());
}

void BM_Sampled_Ackermann3(benchmark::State& state) {
    const auto m = static_cast<Integer>(state.range(0));
    Alternate(state, Recursion::kAckermann, [m](const calc::CancelToken& c) { return calc::Ackermann(3, m, c); });
}
void BM_Sampled_SequentialQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    Alternate(state, Recursion::kHofstadterQ,
              [x](const calc::CancelToken& c) { return calc::SequentialHofstadterQ(x, c); });
}
void BM_Sampled_ParallelQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    Alternate(state, Recursion::kHofstadterQ, [x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); });
}

// Each run lasts half a second or more, some twenty samples.
BENCHMARK(BM_Sampled_Ackermann3)->Arg(11)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sampled_SequentialQ)->Arg(36)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sampled_ParallelQ)->Arg(40)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
