// SPDX-License-Identifier: MIT
#pragma once

#include "calc/NestingLimit.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace calc {

struct NestingBounds;

// Set from any thread to stop a running calculation, which then ends with
// ECancelled within microseconds. One calculation may run on many threads at
// once: the token reaches the recursion on each of them.
class CancelToken {
public:
    void Request() noexcept;
    // Whether the calculation has been told to stop, by Request or because a
    // part of it failed. The recursions need not ask; other work run as a
    // calculation polls it.
    bool Requested() const noexcept { return Stopped(); }

    // How many progress calls (CallCount.h) the calculation has made so far,
    // on all its threads; read from any thread while it runs.
    std::uint64_t ProgressCalls() const noexcept;

private:
    friend class Nesting;
    friend class TaskTree;
    // Lets the recursion on `bounds` nest `limit` deep (1 .. kNestingLimit),
    // or not at all once the calculation is stopped.
    void Attach(NestingBounds& bounds, int limit = kNestingLimit) const noexcept;
    void Detach(NestingBounds& bounds) const noexcept;
    // Stops every thread of the calculation, as a Request does, when one of
    // them has found the calculation too deep.
    void StopAll() const noexcept;
    bool Stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }
    // Counts the progress calls of a part of the calculation that ran without
    // being attached.
    void AddProgressCalls(std::uint64_t calls) const noexcept {
        progressCalls_.fetch_add(calls, std::memory_order_relaxed);
    }

    // The token is handed around as const; attaching the running calculation
    // to it, and stopping the rest of it when one part fails, are bookkeeping
    // of the calculation it belongs to, not a change of what its caller says.
    mutable std::mutex mutex_;
    // Read by every thread of the calculation at every task, so kept apart
    // from the lock that attaching takes.
    alignas(64) mutable std::atomic<bool> stopped_{false};
    // The bounds of every thread the calculation runs on, linked through them.
    mutable NestingBounds* running_ = nullptr;
    // The progress calls of the threads that have left the calculation, and
    // of the parts that ran unattached.
    alignas(64) mutable std::atomic<std::uint64_t> progressCalls_{0};
};

} // namespace calc
