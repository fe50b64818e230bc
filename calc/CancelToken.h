#pragma once

#include <mutex>

namespace calc {

struct NestingBounds;

// Set from any thread to stop a running calculation, which then ends with
// ECancelled within microseconds.
class CancelToken {
public:
    void Request() noexcept;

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

} // namespace calc
