// SPDX-License-Identifier: MIT
// What the window of a calculation's calls costs with a full trace: A(4, 1)
// recorded to the bound of 100,000 calls, and A(-1, 3) to its overflow at a
// depth of 87,000. Timed: opening the window until it has painted, the jump
// to the last step and back (the tree laid out anew, every recorded call
// shown), and one step (a row made or taken away). Measured once each: the
// memory the window holds beside the trace itself, per call.
//
// Targets: the window opens, and jumps to the last step, within 250 ms; a
// step, painted, takes at most 5 ms, so that playing at 100 steps a second
// keeps up; beside the trace it holds at most 200 bytes a call (20 MB at the
// bound), the model itself 20 (Qt's tree keeps what it has expanded and laid
// out per row).
//
// Run offscreen by default.

#include "ui/CallsModel.h"
#include "ui/CallsWindow.h"

#include "calc/CallTrace.h"
#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"
#include "forms/application/TApplication.h"

#include <QApplication>
#include <QTreeView>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>

namespace {

calc::CallTrace Recorded(calc::Integer n, calc::Integer m) {
    calc::CallTrace trace;
    calc::RunDeep([&](const calc::CancelToken& cancel) {
        trace = calc::TraceAckermann(n, m, cancel);
        return calc::Integer{0};
    });
    return trace;
}

const calc::CallTrace& Trace(int which) {
    static const calc::CallTrace bound = Recorded(4, 1);
    static const calc::CallTrace overflow = Recorded(-1, 3);
    return which == 0 ? bound : overflow;
}

const char* Name(int which) { return which == 0 ? "A(4, 1) to the bound" : "A(-1, 3) to the overflow"; }

// Until the window has painted what it shows.
void Settle(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

std::size_t AllocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_Open(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        calc::CallTrace trace = Trace(which);
        state.ResumeTiming();
        auto window = std::make_unique<ui::CallsWindow>(std::move(trace), nullptr);
        window->show();
        Settle(*window);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(Name(which));
}

void BM_JumpToLastAndBack(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    ui::CallsWindow window(Trace(which), nullptr);
    window.show();
    Settle(window);
    for (auto _ : state) {
        window.Last(false);
        Settle(window);
        window.First(false);
        Settle(window);
    }
    state.SetLabel(Name(which));
}

// One step forward and one back, from the middle of the run.
void BM_StepForwardAndBack(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    ui::CallsWindow window(Trace(which), nullptr);
    window.show();
    window.GoTo(window.Calls().StepCount() / 2, false);
    Settle(window);
    for (auto _ : state) {
        window.Next(false);
        Settle(window);
        window.Previous(false);
        Settle(window);
    }
    state.SetLabel(Name(which));
}

// What the model over the trace and the whole window hold beside the trace,
// with every recorded call shown (the last step).
void BM_Memory(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    double modelBytes = 0;
    double windowBytes = 0;
    for (auto _ : state) {
        calc::CallTrace trace = Trace(which);
        const double calls = static_cast<double>(trace.calls.size());
        std::size_t before = AllocatedBytes();
        {
            const ui::CallsModel model(trace);
            modelBytes = static_cast<double>(AllocatedBytes() - before - sizeof(calc::TracedCall) * trace.calls.size() -
                                             sizeof(calc::TraceStep) * trace.steps.size()) /
                         calls;
        }
        before = AllocatedBytes();
        auto window = std::make_unique<ui::CallsWindow>(std::move(trace), nullptr);
        window->show();
        window->Last(false);
        Settle(*window);
        const calc::CallTrace& kept = window->Calls().Trace();
        windowBytes = static_cast<double>(AllocatedBytes() - before - sizeof(calc::TracedCall) * kept.calls.size() -
                                          sizeof(calc::TraceStep) * kept.steps.size()) /
                      calls;
        window.reset();
        QCoreApplication::processEvents();
    }
    state.counters["model_bytes_per_call"] = modelBytes;
    state.counters["window_bytes_per_call"] = windowBytes;
    state.SetLabel(Name(which));
}

BENCHMARK(BM_Memory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToLastAndBack)->Arg(0)->Arg(1)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepForwardAndBack)->Arg(0)->Arg(1)->Iterations(100)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    forms::TApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
