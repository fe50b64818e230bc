// SPDX-License-Identifier: MIT
// What recording the calls of a calculation costs (CallTrace.h): a trace of
// A(3, 6) up to its bound of 100,000 calls and of Q(20) whole (73,429 calls)
// against the plain calculation of the same arguments, in turn, each timed on
// its calculation thread without the thread's start. Per trace and per call:
// the trace's calls are the recorded ones, the calculation's all it makes. And
// the memory a full trace holds, and how soon a cancel stops a long one.

#include "bench/Alternate.h"
#include "bench/CancelLatency.h"
#include "calc/Ackermann.h"
#include "calc/CallTrace.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>

namespace {

using calc::CallTrace;
using calc::CancelToken;
using calc::Integer;

// Seconds `work` takes on a calculation thread, the thread's start and end
// not counted; `calls` is told how many calls it made.
double SecondsOnDeepStack(const std::function<std::uint64_t(const CancelToken&)>& work, std::uint64_t& calls) {
    double seconds = 0;
    calc::RunDeep([&](const CancelToken& cancel) {
        seconds = bench::SecondsOf([&] { calls = work(cancel); });
        return Integer{0};
    });
    return seconds;
}

// The trace and the calculation in turn. "trace_ns_per_call" and
// "plain_ns_per_call" divide each one's time by its calls, "per_call" is their
// ratio and "per_trace" the ratio of the times.
void TraceAgainstPlain(benchmark::State& state, const std::function<CallTrace(const CancelToken&)>& trace,
                       const std::function<Integer(const CancelToken&)>& plain, std::uint64_t plainCalls) {
    std::uint64_t traced = 0;
    std::uint64_t ignored = 0;
    const bench::Alternation seconds = bench::Alternate(
        state, [&] { return SecondsOnDeepStack([&](const CancelToken& c) { return trace(c).calls.size(); }, traced); },
        [&] {
            return SecondsOnDeepStack(
                [&](const CancelToken& c) {
                    benchmark::DoNotOptimize(plain(c));
                    return plainCalls;
                },
                ignored);
        });
    const auto runs = static_cast<double>(seconds.pairs.size());
    const double traceNs = seconds.measured / runs * 1e9 / static_cast<double>(traced);
    const double plainNs = seconds.reference / runs * 1e9 / static_cast<double>(plainCalls);
    state.counters["calls"] = static_cast<double>(traced);
    state.counters["trace_ns_per_call"] = traceNs;
    state.counters["plain_ns_per_call"] = plainNs;
    state.counters["per_call"] = traceNs / plainNs;
    state.counters["per_trace"] = seconds.Ratio();
    state.counters["plain_us"] = seconds.reference / runs * 1e6;
}

void BM_Trace_Ackermann3_6(benchmark::State& state) {
    TraceAgainstPlain(
        state, [](const CancelToken& c) { return calc::TraceAckermann(3, 6, c); },
        [](const CancelToken& c) { return calc::Ackermann(3, 6, c); }, 172'233);
}

// Against the sequential recursion: the trace records Q sequentially.
void BM_Trace_HofstadterQ20(benchmark::State& state) {
    TraceAgainstPlain(
        state, [](const CancelToken& c) { return calc::TraceHofstadterQ(20, c); },
        [](const CancelToken& c) { return calc::SequentialHofstadterQ(20, c); }, 73'429);
}

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t AllocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The memory a full trace of A(3, 6) holds while it is kept: what its vectors
// hold, what the allocator handed out for it, and how far the process's
// resident memory grew (the first run in a process, so that the allocator
// reuses nothing), against TraceBytes.
void BM_TraceMemory(benchmark::State& state) {
    std::size_t allocated = 0;
    std::size_t resident = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        calc::RunDeep([&](const CancelToken& cancel) {
            const std::size_t allocatedBefore = AllocatedBytes();
            const std::size_t residentBefore = ResidentBytes();
            const CallTrace trace = calc::TraceAckermann(3, 6, cancel);
            allocated = AllocatedBytes() - allocatedBefore;
            const std::size_t residentAfter = ResidentBytes();
            resident = std::max(resident, residentAfter > residentBefore ? residentAfter - residentBefore : 0);
            held = trace.calls.capacity() * sizeof(calc::TracedCall) + trace.steps.capacity() * sizeof(calc::TraceStep);
            benchmark::DoNotOptimize(trace.calls.data());
            return Integer{0};
        });
    }
    state.counters["held_MiB"] = static_cast<double>(held) / (1 << 20);
    state.counters["allocated_MiB"] = static_cast<double>(allocated) / (1 << 20);
    state.counters["resident_growth_MiB"] = static_cast<double>(resident) / (1 << 20);
    state.counters["TraceBytes_MiB"] = static_cast<double>(calc::TraceBytes(calc::kTracedCalls)) / (1 << 20);
}

// Time from a cancel request to the end of a trace that is well under way:
// A(3, 10) recorded up to 4,000,000 calls, some 25 ms, cancelled after the
// argument's milliseconds. Most of it is the trace's memory given back as the
// cancel leaves it behind, so it grows with the calls recorded by then: a
// trace within the usual bound, 4 MiB, is all over in well under a
// millisecond anyway.
void BM_TraceCancelLatency(benchmark::State& state) {
    bench::CancelLatency(
        state,
        [](const CancelToken& cancel) {
            return static_cast<Integer>(calc::TraceAckermann(3, 10, cancel, 4'000'000).calls.size());
        },
        std::chrono::milliseconds(state.range(0)));
}

// The memory case first, while the process's heap is fresh.
BENCHMARK(BM_TraceMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trace_Ackermann3_6)->UseManualTime()->Iterations(200)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Trace_HofstadterQ20)->UseManualTime()->Iterations(200)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceCancelLatency)->Arg(1)->Arg(5)->UseRealTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
