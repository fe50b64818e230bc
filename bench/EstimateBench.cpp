// SPDX-License-Identifier: MIT
// How well the time left holds: real calculations as the window runs them, on
// a deep-stack thread, sampled as the window's tick samples them (the first
// sample after 50 ms, then every 250 ms), each sample fed to ui::Estimate.
// Once a calculation has ended, the estimate at the first sample at or past
// 5, 10, 25 and 50 % done is held against the time that was really left
// (error in %, + for too long), and so is the estimate behind the first
// figure the line showed, with that figure as shown. For comparison, the estimate the line made before, from
// the average rate since the start, is given at the same samples ("average").
// range(0): the calculation (0 A(3, 13), 1 A(4, 1), 2 Q(44), 3 Q(50));
// range(1): busy loops beside it, started a second before the calculation.
//
//   build/ci/bench/estimate_bench
//   taskset -c 0,1 build/ci/bench/estimate_bench
//
// A table of every run closes the output.

#include "bench/Load.h"
#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/DeepCalculation.h"
#include "calc/HofstadterQ.h"
#include "ui/Estimate.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using calc::Integer;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr std::array<double, 4> kCheckpoints = {0.05, 0.10, 0.25, 0.50};

struct Case {
    const char* name;
    std::function<Integer(const calc::CancelToken&)> work;
    calc::CallCount cost;
    std::function<std::uint64_t(std::uint64_t)> callsDone;
};

Case Ackermann(Integer n, Integer m, const char* name) {
    return {name, [n, m](const calc::CancelToken& c) { return calc::Ackermann(n, m, c); },
            calc::CountAckermannCalls(n, m),
            [n, m](std::uint64_t r) { return calc::AckermannCallsAtProgressCall(n, m, r); }};
}

Case Hofstadter(Integer x, const char* name) {
    const calc::CallCount cost = calc::CountHofstadterQCalls(x);
    return {name, [x](const calc::CancelToken& c) { return calc::HofstadterQ(x, c); }, cost,
            [cost](std::uint64_t r) { return calc::HofstadterQCallsAtProgressCall(cost, r); }};
}

const Case& CaseOf(std::int64_t index) {
    static const std::array<Case, 4> cases = {Ackermann(3, 13, "A(3, 13)"), Ackermann(4, 1, "A(4, 1)"),
                                              Hofstadter(44, "Q(44)"), Hofstadter(50, "Q(50)")};
    return cases.at(static_cast<std::size_t>(index));
}

// One run: its length, and at each checkpoint the share done, the error of
// the estimate and of the average; the first figure shown, its error and the
// share done then.
struct Run {
    std::string name;
    int load = 0;
    double seconds = 0;
    std::array<double, kCheckpoints.size()> at{};
    std::array<double, kCheckpoints.size()> error{};
    std::array<double, kCheckpoints.size()> average{};
    double firstAt = kNone;
    double firstSeconds = kNone;
    double firstError = kNone; // of the estimate behind the figure
    std::string firstText;
};

std::vector<Run>& Runs() {
    static std::vector<Run> runs;
    return runs;
}

double Percent(double estimated, double real) { return 100 * (estimated - real) / real; }

void BM_Estimate(benchmark::State& state) {
    const Case& run = CaseOf(state.range(0));
    const int busy = static_cast<int>(state.range(1));
    const ui::CallFigure total = ui::CallFigure::Exact(run.cost.calls.exact);
    for (auto _ : state) {
        const bench::Load load(busy);
        // The load runs before the calculation starts, as on a machine that is
        // busy anyway: a process forked the moment before would slow the
        // start of the calculation alone.
        if (busy > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        struct Sample {
            double t;
            std::uint64_t done;
            std::optional<double> left;
            std::optional<ui::TimeLeft> shown;
        };
        std::vector<Sample> samples;
        ui::Estimate estimate(total);
        const Clock::time_point start = Clock::now();
        calc::DeepCalculation calculation(run.work);
        auto wait = std::chrono::milliseconds(50);
        while (!calculation.WaitFor(wait)) {
            wait = std::chrono::milliseconds(250);
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            const std::uint64_t done = run.callsDone(calculation.ProgressCalls());
            estimate.Add(t, done);
            samples.push_back({t, done, estimate.Log10SecondsLeft(), estimate.Shown()});
        }
        benchmark::DoNotOptimize(calculation.Result());
        const double end = std::chrono::duration<double>(Clock::now() - start).count();

        Run result;
        result.name = run.name;
        result.load = busy;
        result.seconds = end;
        const double all = static_cast<double>(run.cost.calls.exact);
        for (std::size_t i = 0; i < kCheckpoints.size(); ++i) {
            result.at[i] = result.error[i] = result.average[i] = kNone;
            for (const Sample& sample : samples) {
                const double fraction = static_cast<double>(sample.done) / all;
                if (fraction < kCheckpoints[i]) continue;
                result.at[i] = 100 * fraction;
                if (sample.left) result.error[i] = Percent(std::pow(10.0, *sample.left), end - sample.t);
                result.average[i] =
                    Percent(sample.t * (all - static_cast<double>(sample.done)) / static_cast<double>(sample.done),
                            end - sample.t);
                break;
            }
        }
        for (const Sample& sample : samples) {
            if (!sample.shown) continue;
            result.firstAt = 100 * static_cast<double>(sample.done) / all;
            result.firstSeconds = sample.t;
            result.firstError = Percent(std::pow(10.0, *sample.left), end - sample.t);
            result.firstText = ui::TimeLeftText(sample.shown);
            break;
        }
        state.counters["seconds"] = end;
        for (std::size_t i = 0; i < kCheckpoints.size(); ++i) {
            state.counters["err" + std::to_string(static_cast<int>(100 * kCheckpoints[i])) + "_pct"] = result.error[i];
        }
        state.counters["first_err_pct"] = result.firstError;
        Runs().push_back(result);
    }
}

void Args(benchmark::internal::Benchmark* bench) {
    for (const int load : {0, 4}) {
        for (int index = 0; index < 4; ++index) bench->Args({index, load});
    }
}

BENCHMARK(BM_Estimate)->Apply(Args)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

std::string Figure(double value, const char* format) {
    if (std::isnan(value)) return "–";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-9s %4s %7s | %-27s | %-27s | %-27s | %-27s | %s\n", "run", "busy", "seconds",
                "at 5 %: done, error (avg)", "at 10 %", "at 25 %", "at 50 %", "first figure: done, s, error, shown");
    for (const Run& run : Runs()) {
        std::printf("%-9s %4d %7.2f", run.name.c_str(), run.load, run.seconds);
        for (std::size_t i = 0; i < kCheckpoints.size(); ++i) {
            std::printf(" | %5s%% %6s%% (avg %6s%%)", Figure(run.at[i], "%.1f").c_str(),
                        Figure(run.error[i], "%+.1f").c_str(), Figure(run.average[i], "%+.0f").c_str());
        }
        std::printf(" | %5s%% %5ss %6s%% \"%s\"\n", Figure(run.firstAt, "%.1f").c_str(),
                    Figure(run.firstSeconds, "%.2f").c_str(), Figure(run.firstError, "%+.1f").c_str(),
                    run.firstText.c_str());
    }
    return 0;
}
