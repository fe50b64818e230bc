// SPDX-License-Identifier: MIT
#pragma once

// The bounds the recursion on one thread checks, apart from the recursion's
// other support (RecursionSupport.h): the cancel token keeps a list of them
// and lowers them, and the recursion reads them, so both include this and
// neither includes the other.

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

} // namespace calc
