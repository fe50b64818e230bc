// SPDX-License-Identifier: MIT
// The checked recursion (nesting limit, cancel check, real call frames)
// against the same recursion with no checks at all, built with the same flags
// into this binary. The closing table prints checked / unchecked per case.

#include "bench/Alternate.h"
#include "bench/CancelLatency.h"
#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"
#include "calc/RecursionSupport.h"
#include "calc/ThreadRoom.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>

#include <chrono>

#include <cstdio>
#include <map>
#include <string>

namespace {

using calc::Integer;

namespace unchecked {

CALC_RECURSIVE Integer Ackermann(Integer n, Integer m) {
    if (n == 0) return calc::WrapAdd(m, 1);
    if (m == 0) return calc::KeepFrame(Ackermann(calc::WrapSub(n, 1), 1));
    const Integer inner = Ackermann(n, calc::WrapSub(m, 1));
    return calc::KeepFrame(Ackermann(calc::WrapSub(n, 1), inner));
}

CALC_RECURSIVE Integer HofstadterQ(Integer x) {
    if (x < 3) return 1;
    const Integer a = HofstadterQ(calc::WrapSub(x, 1));
    const Integer s = HofstadterQ(calc::WrapSub(x, a));
    const Integer b = HofstadterQ(calc::WrapSub(x, 2));
    return calc::WrapAdd(s, calc::KeepFrame(HofstadterQ(calc::WrapSub(x, b))));
}

} // namespace unchecked

// Both variants run on the same kind of deep-stack thread.
template <class Work>
void Measure(benchmark::State& state, Work work) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc::RunDeep(work));
    }
}

void BM_Ackermann3_checked(benchmark::State& state) {
    const auto m = static_cast<Integer>(state.range(0));
    Measure(state, [m](const calc::CancelToken& c) { return calc::Ackermann(3, m, c); });
}
void BM_Ackermann3_unchecked(benchmark::State& state) {
    const auto m = static_cast<Integer>(state.range(0));
    Measure(state, [m](const calc::CancelToken&) { return unchecked::Ackermann(3, m); });
}
void BM_HofstadterQ_checked(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    Measure(state, [x](const calc::CancelToken& c) { return calc::SequentialHofstadterQ(x, c); });
}
void BM_HofstadterQ_unchecked(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    Measure(state, [x](const calc::CancelToken&) { return unchecked::HofstadterQ(x); });
}

// Time from the call until EStackOverflow is in the caller's hands,
// thread start included.
void BM_HofstadterQ_overflow(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    for (auto _ : state) {
        try {
            calc::RunDeep([x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); });
            state.SkipWithError("no overflow");
        } catch (const calc::EStackOverflow&) {}
    }
}

// What a calculation's start costs before any of its work: the room kept for
// others taken and given back, alone and with the calculation's thread started
// on its deep stack and ended again around a calculation that makes no call.
void BM_RoomKeptForOthers(benchmark::State& state) {
    for (auto _ : state) {
        const calc::RoomKeptForOthers kept(1);
        benchmark::DoNotOptimize(kept.Held());
    }
}
void BM_CalculationStart(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc::RunDeep([](const calc::CancelToken&) { return Integer{0}; }));
    }
}

// Time from a cancel request to the end of a calculation that is deep in work.
void BM_CancelLatency_Ackermann(benchmark::State& state) {
    bench::CancelLatency(
        state, [](const calc::CancelToken& c) { return calc::Ackermann(4, 1, c); }, std::chrono::milliseconds(20));
}
void BM_CancelLatency_HofstadterQ(benchmark::State& state) {
    bench::CancelLatency(
        state, [](const calc::CancelToken& c) { return calc::HofstadterQ(60, c); }, std::chrono::milliseconds(20));
}

// "ratio" is checked / unchecked over all runs.
void BM_Alternating_Ackermann3(benchmark::State& state) {
    const auto m = static_cast<Integer>(state.range(0));
    const bench::Alternation seconds = bench::Alternate(
        state, bench::OnDeepStack([m](const calc::CancelToken& c) { return calc::Ackermann(3, m, c); }),
        bench::OnDeepStack([m](const calc::CancelToken&) { return unchecked::Ackermann(3, m); }));
    state.counters["ratio"] = seconds.Ratio();
}
void BM_Alternating_HofstadterQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    const bench::Alternation seconds = bench::Alternate(
        state, bench::OnDeepStack([x](const calc::CancelToken& c) { return calc::SequentialHofstadterQ(x, c); }),
        bench::OnDeepStack([x](const calc::CancelToken&) { return unchecked::HofstadterQ(x); }));
    state.counters["ratio"] = seconds.Ratio();
}

// Q on all the cores the process may use against the checked sequential
// recursion. "speedup" is sequential / parallel over all runs, "cores" what
// the task scheduler may use; the target is a speedup of at least
// 0.8 x cores, and on one core no more than 5 % slower than sequential.
void BM_Parallel_HofstadterQ(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    const bench::Alternation seconds = bench::Alternate(
        state, bench::OnDeepStack([x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); }),
        bench::OnDeepStack([x](const calc::CancelToken& c) { return calc::SequentialHofstadterQ(x, c); }));
    const int cores = tbb::info::default_concurrency();
    state.counters["cores"] = cores;
    state.counters["speedup"] = seconds.reference / seconds.measured;
    state.counters["per_core"] = seconds.reference / seconds.measured / cores;
}

// The work of every case runs on a calculation thread of its own, so the
// cases are timed by the clock: the main thread's CPU time is only what it
// spends waiting. The arguments keep the whole run within a minute on one
// core (A(3, 11), about 0.5 s, is the longest single calculation).
BENCHMARK(BM_Alternating_Ackermann3)->Arg(11)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alternating_HofstadterQ)->Arg(34)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parallel_HofstadterQ)->Arg(36)->Arg(38)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelLatency_Ackermann)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_CancelLatency_HofstadterQ)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_Ackermann3_checked)
    ->Arg(10)
    ->Arg(11)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Ackermann3_unchecked)
    ->Arg(10)
    ->Arg(11)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_HofstadterQ_checked)
    ->Arg(30)
    ->Arg(34)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_HofstadterQ_unchecked)
    ->Arg(30)
    ->Arg(34)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_HofstadterQ_overflow)->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomKeptForOthers)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_CalculationStart)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly();

// Remembers the median of each benchmark and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.str();
            medians_[name] = run.GetAdjustedRealTime();
        }
    }

    // The heading only above at least one pair: a filtered run may have none.
    void PrintRatios() const {
        bool headed = false;
        for (const auto& [name, checked] : medians_) {
            const auto at = name.find("_checked");
            if (at == std::string::npos) continue;
            std::string reference = name;
            reference.replace(at, 8, "_unchecked");
            const auto found = medians_.find(reference);
            if (found == medians_.end() || found->second <= 0) continue;
            if (!headed) std::printf("\nchecked / unchecked (median real time; target <= 1.10)\n");
            headed = true;
            std::printf("  %-32s %.3f\n", name.c_str(), checked / found->second);
        }
    }

private:
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
