// SPDX-License-Identifier: MIT
#pragma once

// What the two recursions (and the benchmark's unchecked copies of them) share:
// the bounds they check (NestingBounds.h), the mark of where they start for the
// depth sampler (DepthAnchor.h), the way out of a recursion that has to stop,
// and the means of keeping every call of the recurrence a real call. Not for
// callers of Ackermann or HofstadterQ.

#include "calc/CancelToken.h"
#include "calc/DepthAnchor.h"
#include "calc/NestingBounds.h"

#include <atomic>
#include <csetjmp>

namespace calc {

// Each recursion keeps its bounds in a thread-local variable of its own file
// (constant-initialised, so reading it costs no guard), not in one shared
// variable: where a variable lies in the thread's storage, next to the top of
// its stack, measurably changes how fast the hot path reads it.

// Counts one progress call (CallCount.h) of the recursion on this thread.
inline void CountProgressCall(NestingBounds& bounds) noexcept {
    bounds.progressCalls.store(bounds.progressCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Marks a function of the recurrence: every call of it stays a real call,
// never inlined into its caller. It starts on a cache line of its own, so
// that how fast it runs no longer hangs on how much code the linker happens
// to place before it: a few hundred bytes of cold code added elsewhere moved
// Ackermann's recursion by 16 bytes and made it some 5 % slower against its
// unchecked reference, which carries the same mark.
#if defined(__GNUC__) || defined(__clang__)
#define CALC_RECURSIVE __attribute__((noinline, aligned(64)))
#define CALC_COLD __attribute__((noinline, cold))
#else
#define CALC_RECURSIVE
#define CALC_COLD
#endif

// Leaves the recursion that runs with `bounds` on this thread for
// Nesting::Run. Each recursion calls it through a cold function of its own
// without arguments, so that the hot path reads the bounds without forming
// their address.
[[noreturn]] void Abandon(NestingBounds& bounds);

// Runs one recursion with this thread's bounds. Unwinding tens of thousands of
// frames one by one takes tens of milliseconds, so a recursion that has to stop
// jumps straight back to Run (its frames hold nothing that needs cleaning up)
// and the error is raised from there. The recursion's depth mark lives in
// Run's own frame, the one the jump lands in: it ends by its destructor
// however the recursion is left, and no frame the jump skips holds anything
// with a destructor.
class Nesting {
public:
    // Runs `body()` on the calling thread, which checks `bounds`, marked for
    // the depth sampler as a recursion whose first call is at `level`, nesting
    // at most `limit` deep (1 .. kNestingLimit: the calculation's stack holds
    // no more). Leaving the body through Abandon raises EStackOverflow or
    // ECancelled.
    template <class Body>
    static auto Run(NestingBounds& bounds, const CancelToken& cancel, int level, Body body, int limit = kNestingLimit);

private:
    friend void Abandon(NestingBounds& bounds);
    enum : int { kTooDeep = 1, kCancelled = 2 };
    [[noreturn]] static void Raise(int reason);
};

template <class Body>
auto Nesting::Run(NestingBounds& bounds, const CancelToken& cancel, int level, Body body, int limit) {
    const DepthAnchor anchor(level);
    std::jmp_buf escape;
    bounds.escape = &escape;
    cancel.Attach(bounds, limit);
    switch (setjmp(escape)) {
    case 0: {
        auto result = body();
        cancel.Detach(bounds);
        return result;
    }
    case kCancelled:
        cancel.Detach(bounds);
        Raise(kCancelled);
    default:
        cancel.Detach(bounds);
        Raise(kTooDeep);
    }
}

// Keeps the call whose result passes through it a real call. Without it the
// compiler turns a call in tail position into a jump, and the recursion would
// no longer nest on the stack the way the recurrence does.
inline int KeepFrame(int value) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : "+r"(value));
#endif
    return value;
}

} // namespace calc
