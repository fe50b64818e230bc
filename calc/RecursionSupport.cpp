#include "calc/RecursionSupport.h"

#include "calc/Errors.h"

namespace calc {

void CancelToken::Request() noexcept {
    const std::lock_guard lock(mutex_);
    requested_ = true;
    if (running_ != nullptr) running_->Allow(0);
}

void CancelToken::Attach(NestingBounds& bounds) const noexcept {
    const std::lock_guard lock(mutex_);
    running_ = &bounds;
    bounds.Allow(requested_ ? 0 : kNestingLimit);
}

void CancelToken::Detach() const noexcept {
    const std::lock_guard lock(mutex_);
    running_ = nullptr;
}

void Abandon() { std::longjmp(*tBounds.escape, tBounds.Cancelled() ? Nesting::kCancelled : Nesting::kTooDeep); }

void Nesting::Raise(int reason) {
    if (reason == kCancelled) throw ECancelled();
    throw EStackOverflow();
}

} // namespace calc
