// SPDX-License-Identifier: MIT
#pragma once

// How long a calculation takes to end once it is asked to.

#include "calc/DeepCalculation.h"
#include "calc/Errors.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// Times from a cancel request to the end of `work`, started anew on a
// calculation thread in every iteration and cancelled once it has run for
// `after`; only the cancel and the wait for the end are timed. A run that
// ends before the cancel is an error.
inline void CancelLatency(benchmark::State& state, const calc::DeepCalculation::Work& work,
                          std::chrono::milliseconds after) {
    for (auto _ : state) {
        state.PauseTiming();
        calc::DeepCalculation calculation(work);
        calculation.WaitFor(after);
        state.ResumeTiming();
        calculation.Cancel();
        calculation.WaitFor(std::chrono::hours(1));
        state.PauseTiming();
        try {
            calculation.Result();
            state.SkipWithError("finished before the cancel");
        } catch (const calc::ECancelled&) {}
        state.ResumeTiming();
    }
}

} // namespace bench
