#pragma once

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <mutex>

namespace calc {

// How deep a calculation may nest: the outermost call is level 1, every call it
// makes is one level deeper. A call that would go past it ends the calculation
// with EStackOverflow. The value is fixed, so the same inputs fail on every
// compiler, optimisation level and sanitizer; A(5, 0) needs 65,537 levels and
// must complete, A(3, 14) needs 131,071 and Q(100000) 99,999 and must fail.
inline constexpr int kNestingLimit = 87'000;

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

    void Allow(int limit) noexcept {
        levels.store(limit, std::memory_order_relaxed);
        packed.store(limit == 0 ? 0 : (std::uint64_t(limit) + 1) << 32, std::memory_order_relaxed);
    }
    bool Cancelled() const noexcept { return levels.load(std::memory_order_relaxed) == 0; }
};

// Set from any thread to stop a running calculation, which then ends with
// ECancelled within microseconds.
class CancelToken {
public:
    void Request() noexcept;
    bool Requested() const noexcept;

private:
    friend class Nesting;
    void Attach(NestingBounds& bounds) const noexcept;
    void Detach() const noexcept;

    // The token is handed around as const; attaching the running calculation
    // to it is bookkeeping, not a change of what it says.
    mutable std::mutex mutex_;
    bool requested_ = false;
    mutable NestingBounds* running_ = nullptr;
};

// Runs one recursion with its bounds. Unwinding tens of thousands of frames one
// by one takes tens of milliseconds, so a recursion that has to stop jumps
// straight back to Run (its frames hold nothing that needs cleaning up) and the
// error is raised from there.
class Nesting {
public:
    // Runs `body()` on the calling thread, whose `bounds` the body checks.
    // Leaving the body through Abandon raises EStackOverflow or ECancelled.
    template <class Body>
    static auto Run(NestingBounds& bounds, const CancelToken& cancel, Body body);

    [[noreturn]] static void Abandon(NestingBounds& bounds);

private:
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
        cancel.Detach();
        return result;
    }
    case kCancelled:
        cancel.Detach();
        Raise(kCancelled);
    default:
        cancel.Detach();
        Raise(kTooDeep);
    }
}

// Marks a function of the recurrence: every call of it stays a real call,
// never inlined into its caller.
#if defined(__GNUC__) || defined(__clang__)
#define CALC_RECURSIVE __attribute__((noinline))
#define CALC_COLD __attribute__((noinline, cold))
#else
#define CALC_RECURSIVE
#define CALC_COLD
#endif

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
