#include "calc/RecursionSupport.h"

#include "calc/Errors.h"

namespace calc {

void CancelToken::Request() noexcept { StopAll(); }

void CancelToken::StopAll() const noexcept {
    const std::lock_guard lock(mutex_);
    stopped_.store(true, std::memory_order_relaxed);
    for (NestingBounds* bounds = running_; bounds != nullptr; bounds = bounds->next) bounds->Allow(0);
}

void CancelToken::Attach(NestingBounds& bounds) const noexcept {
    const std::lock_guard lock(mutex_);
    bounds.next = running_;
    bounds.progressCalls = &progressCalls_;
    running_ = &bounds;
    bounds.Allow(stopped_.load(std::memory_order_relaxed) ? 0 : kNestingLimit);
}

void CancelToken::Detach(NestingBounds& bounds) const noexcept {
    const std::lock_guard lock(mutex_);
    NestingBounds** link = &running_;
    while (*link != nullptr && *link != &bounds) link = &(*link)->next;
    if (*link != nullptr) *link = bounds.next;
    bounds.next = nullptr;
}

void Abandon() { std::longjmp(*tBounds.escape, tBounds.Cancelled() ? Nesting::kCancelled : Nesting::kTooDeep); }

void Nesting::Raise(int reason) {
    if (reason == kCancelled) throw ECancelled();
    throw EStackOverflow();
}

} // namespace calc
