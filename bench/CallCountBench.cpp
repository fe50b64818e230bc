// SPDX-License-Identifier: MIT
// How long the model of a calculation's cost takes to answer: it runs before
// every calculation, so it has to be far below anything a person notices. The
// first Q near the nesting limit also builds the model's table of Q, which is
// timed once on its own before the benchmarks run.

#include "calc/CallCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

using calc::Integer;

constexpr Integer kMax = std::numeric_limits<Integer>::max();

void BM_CountAckermann(benchmark::State& state) {
    const auto n = static_cast<Integer>(state.range(0));
    const auto m = static_cast<Integer>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(calc::CountAckermannCalls(n, m));
}

// Half-way through A(3, 13) and through A(4, 2), which fails.
void BM_AckermannCallsAtProgressCall(benchmark::State& state) {
    const auto n = static_cast<Integer>(state.range(0));
    const auto m = static_cast<Integer>(state.range(1));
    const std::uint64_t r = calc::CountAckermannCalls(n, m).progressCalls.exact / 2;
    for (auto _ : state) benchmark::DoNotOptimize(calc::AckermannCallsAtProgressCall(n, m, r));
}

void BM_CountHofstadterQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(calc::CountHofstadterQCalls(x));
}

// A(3, 10), A(4, 1) and A(5, 0) complete; A(3, 14) and A(4, 2) fail deep
// inside, after walking the most subcalculations; A(9, 9) and A(max, max) fail
// on the first way down.
BENCHMARK(BM_CountAckermann)
    ->Args({3, 10})
    ->Args({4, 1})
    ->Args({5, 0})
    ->Args({3, 14})
    ->Args({4, 2})
    ->Args({9, 9})
    ->Args({kMax, kMax})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AckermannCallsAtProgressCall)->Args({3, 13})->Args({4, 2})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountHofstadterQ)->Arg(30)->Arg(100)->Arg(87'001)->Arg(kMax)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(calc::CountHofstadterQCalls(calc::kNestingLimit + 1));
    const std::chrono::duration<double, std::micro> firstUse = std::chrono::steady_clock::now() - start;
    std::printf("first Q(%d), building the table of Q: %.0f us\n", calc::kNestingLimit + 1, firstUse.count());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
