/*
 * Cancels a recursion by dropping its limits to 0 under the token's lock, and carries the reason
 * for stopping through longjmp to Run, which has it thrown.
 */
#include "calc/NestingGuard.h"

#include "calc/Errors.h"

namespace calc {

void CancelToken::Request() noexcept {
    const std::lock_guard lock(mutex_);
    requested_ = true;
    if (running_ != nullptr) running_->Allow(0);
}

bool CancelToken::Requested() const noexcept {
    const std::lock_guard lock(mutex_);
    return requested_;
}

void CancelToken::Attach(NestingBounds& bounds) const noexcept {
    const std::lock_guard lock(mutex_);
    running_ = &bounds;
    // A request made before attaching is not lost: the limits then start at 0 instead of 87,000.
    bounds.Allow(requested_ ? 0 : kNestingLimit);
}

void CancelToken::Detach() const noexcept {
    const std::lock_guard lock(mutex_);
    // Under the lock, so once this returns no Request can still write to the bounds.
    running_ = nullptr;
}

void Nesting::Abandon(NestingBounds& bounds) {
    std::longjmp(*bounds.escape, bounds.Cancelled() ? kCancelled : kTooDeep);
}

void Nesting::Raise(int reason) {
    if (reason == kCancelled) throw ECancelled();
    throw EStackOverflow();
}

} // namespace calc
