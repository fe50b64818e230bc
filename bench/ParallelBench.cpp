// SPDX-License-Identifier: MIT
// Q on all cores as the window runs it: how soon a cancel ends it, on an idle
// machine and on one with twice as many busy processes as cores and while the
// first calculation of a process waits for its workers to come, and what a
// short calculation costs on the threads that are kept from one calculation
// to the next.
//
//   build/ci/bench/parallel_bench
//   taskset -c 0,1 build/ci/bench/parallel_bench

#include "bench/Alternate.h"
#include "bench/Load.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using calc::Integer;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Q(x) on all cores is started, cancelled half a second later, and the time
// from the cancel to its end is reported, the worst of them as "worst_ms".
// range(0) is x, range(1) whether the machine is loaded. Target: at most
// 50 ms, loaded too.
void BM_CancelQ_AllCores(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    // Twice as many busy processes as the cores this process may use.
    const bench::Load load(state.range(1) != 0 ? 2 * tbb::info::default_concurrency() : 0);
    double worst = 0;
    for (auto _ : state) {
        calc::DeepCalculation calculation([x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); });
        if (calculation.WaitFor(std::chrono::milliseconds(500))) {
            state.SkipWithError("ended before the cancel");
            break;
        }
        const Clock::time_point asked = Clock::now();
        calculation.Cancel();
        calculation.WaitFor(std::chrono::hours(1));
        const double seconds = Seconds(Clock::now() - asked);
        try {
            calculation.Result();
            state.SkipWithError("not cancelled");
            break;
        } catch (const calc::ECancelled&) {}
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["cores"] = tbb::info::default_concurrency();
}

// A calculation of Q that forks but lasts only milliseconds, from its start
// to its value, against the sequential recursion, in turn: what the threads
// of a calculation cost it beyond its work. "speedup" is sequential /
// parallel over all runs.
void BM_ShortQ_AllCores(benchmark::State& state) {
    const auto x = static_cast<Integer>(state.range(0));
    const auto sequential = [x](const calc::CancelToken& c) { return calc::SequentialHofstadterQ(x, c); };
    const auto parallel = [x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); };
    // The first parallel calculation of the process starts the threads.
    benchmark::DoNotOptimize(calc::RunDeep(parallel));
    const bench::Alternation seconds =
        bench::Alternate(state, bench::OnDeepStack(parallel), bench::OnDeepStack(sequential));
    state.counters["speedup"] = seconds.reference / seconds.measured;
    state.counters["cores"] = tbb::info::default_concurrency();
}

// The first calculation of a process that forks starts Q's workers and waits
// for them to come; a cancel ends that wait as it ends any calculation. Each
// run is a process of its own, this program again told so by
// kFirstCancelChild, in which every worker of the task scheduler is busy
// elsewhere, so that the wait would last its full fifth of a second; the
// calculation is cancelled 20 ms into it, and the time from the cancel to
// its end is reported. Target: as for any cancel, 50 ms.
constexpr const char* kFirstCancelChild = "--first-cancel-child";

int FirstCancelChild() {
    const int busy = tbb::info::default_concurrency() - 1;
    tbb::task_arena others(busy + 1);
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < busy; ++i) {
        others.enqueue([&] {
            started.fetch_add(1);
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended.fetch_add(1);
        });
    }
    while (started.load() < busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double seconds = -1;
    {
        calc::DeepCalculation first([](const calc::CancelToken& c) { return calc::HofstadterQ(30, c); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Clock::time_point asked = Clock::now();
        first.Cancel();
        first.WaitFor(std::chrono::hours(1));
        seconds = Seconds(Clock::now() - asked);
        try {
            first.Result();
            seconds = -1;
        } catch (const calc::ECancelled&) {}
    }
    release.store(true);
    while (ended.load() < busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("%.9f\n", seconds);
    return seconds < 0 ? 1 : 0;
}

void BM_CancelFirstQ(benchmark::State& state) {
    if (tbb::info::default_concurrency() < 2) {
        state.SkipWithError("no workers on one core");
        return;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    self[length] = '\0';
    const std::string command = std::string("'") + self + "' " + kFirstCancelChild;
    double worst = 0;
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        double seconds = -1;
        if (child == nullptr || std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
        if (child != nullptr && pclose(child) != 0) seconds = -1;
        if (seconds < 0) {
            state.SkipWithError("the first calculation was not cancelled");
            break;
        }
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
}

BENCHMARK(BM_CancelQ_AllCores)
    ->ArgNames({"x", "loaded"})
    ->Args({46, 0})
    ->Args({60, 0})
    ->Args({46, 1})
    ->Args({60, 1})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortQ_AllCores)->Arg(26)->Arg(30)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelFirstQ)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kFirstCancelChild) == 0) return FirstCancelChild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
