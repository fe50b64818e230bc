#pragma once

// What the two recursions (and the benchmark's unchecked copies of them) share:
// the bounds they check, the way out of a recursion that has to stop, and the
// means of keeping every call of the recurrence a real call. Not for callers of
// Ackermann or HofstadterQ.

#include "calc/CancelToken.h"
#include "calc/NestingLimit.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>

namespace calc {

// What the recursion on one thread compares against. The recursion checks once
// in every call that makes further calls, just before it makes them: leaf calls,
// about half of all calls, cost nothing extra. Cancelling lowers both limits to
// zero, so the same single comparison also notices a cancel request.
struct NestingBounds {
    // Deepest level a call may be at: kNestingLimit, or 0 once cancelled.
    std::atomic<int> levels{kNestingLimit};
    // The same limit for a level kept in the upper 32 bits of a 64-bit word:
    // (levels + 1) << 32, or 0 once cancelled.
    std::atomic<std::uint64_t> packed{std::uint64_t{kNestingLimit + 1} << 32};
    // Where an abandoned calculation jumps back to.
    std::jmp_buf* escape = nullptr;
    // The next thread's bounds attached to the same CancelToken.
    NestingBounds* next = nullptr;
    // The progress calls (CallCount.h) the recursion on this thread has made
    // since it was attached. Only this thread writes it, so counting takes no
    // locked instruction; the token reads it from other threads.
    std::atomic<std::uint64_t> progressCalls{0};

    void Allow(int limit) noexcept {
        levels.store(limit, std::memory_order_relaxed);
        packed.store(limit == 0 ? 0 : (std::uint64_t(limit) + 1) << 32, std::memory_order_relaxed);
    }
    bool Cancelled() const noexcept { return levels.load(std::memory_order_relaxed) == 0; }
};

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
// and the error is raised from there.
class Nesting {
public:
    // Runs `body()` on the calling thread, which checks `bounds`. Leaving the
    // body through Abandon raises EStackOverflow or ECancelled.
    template <class Body>
    static auto Run(NestingBounds& bounds, const CancelToken& cancel, Body body);

private:
    friend void Abandon(NestingBounds& bounds);
    enum : int { kTooDeep = 1, kCancelled = 2 };
    [[noreturn]] static void Raise(int reason);
};

template <class Body>
auto Nesting::Run(NestingBounds& bounds, const CancelToken& cancel, Body body) {
    std::jmp_buf escape;
    bounds.escape = &escape;
    cancel.Attach(bounds);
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
