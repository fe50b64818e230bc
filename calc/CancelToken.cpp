// SPDX-License-Identifier: MIT
#include "calc/CancelToken.h"

#include "calc/NestingBounds.h"

namespace calc {

void CancelToken::Request() noexcept { StopAll(); }

// The flag and the walk share one lock with Attach, so a thread joining meanwhile is either
// already linked and gets Allow(0) here, or attaches later and reads the flag as set.
void CancelToken::StopAll() const noexcept {
    const std::lock_guard lock(mutex_);
    stopped_.store(true, std::memory_order_relaxed);
    for (NestingBounds* bounds = running_; bounds != nullptr; bounds = bounds->next) bounds->Allow(0);
}

void CancelToken::Attach(NestingBounds& bounds, int limit) const noexcept {
    const std::lock_guard lock(mutex_);
    bounds.next = running_;
    bounds.progressCalls.store(0, std::memory_order_relaxed);
    running_ = &bounds;
    bounds.Allow(stopped_.load(std::memory_order_relaxed) ? 0 : limit);
}

void CancelToken::Detach(NestingBounds& bounds) const noexcept {
    const std::lock_guard lock(mutex_);
    NestingBounds** link = &running_;
    while (*link != nullptr && *link != &bounds) link = &(*link)->next;
    // The walk ends on null when `bounds` was not linked, and the list then stays as it is.
    if (*link != nullptr) *link = bounds.next;
    bounds.next = nullptr;
    // Moved into the total under the same lock that unlinks it, so ProgressCalls counts these
    // calls once, neither twice nor not at all.
    AddProgressCalls(bounds.progressCalls.load(std::memory_order_relaxed));
}

std::uint64_t CancelToken::ProgressCalls() const noexcept {
    const std::lock_guard lock(mutex_);
    std::uint64_t calls = progressCalls_.load(std::memory_order_relaxed);
    for (const NestingBounds* bounds = running_; bounds != nullptr; bounds = bounds->next) {
        calls += bounds->progressCalls.load(std::memory_order_relaxed);
    }
    return calls;
}

} // namespace calc
