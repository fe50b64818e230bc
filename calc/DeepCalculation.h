// SPDX-License-Identifier: MIT
#pragma once

#include "calc/CancelToken.h"
#include "calc/Integer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <pthread.h>

namespace calc {

// One calculation, run on a thread of its own whose stack is sized for
// kNestingLimit with a wide margin (StackSize.h), so that reaching the limit is
// always a clean EStackOverflow and never depends on the caller's stack or
// ulimit -s.
class DeepCalculation {
public:
    using Work = std::function<Integer(const CancelToken&)>;
    // Called on the calculation's thread as its very last step, once its value
    // or error is ready, however it ended, so that whoever waits can be woken
    // instead of looking again and again. It must not throw.
    using OnEnd = std::function<void()>;

    // Starts `work` at once, on the largest stack from kStackBytes down to
    // kLeastStackBytes that the system gives while the room kept for others
    // (ThreadRoom.h) is held. When none can be had, or no thread can be
    // started, it fails with ECalculationNotStarted, saying which of the two,
    // no thread exists and `onEnd` is never called.
    explicit DeepCalculation(Work work, OnEnd onEnd = {});
    // Cancels a calculation that is still running and waits for it to end.
    ~DeepCalculation();

    DeepCalculation(const DeepCalculation&) = delete;
    DeepCalculation& operator=(const DeepCalculation&) = delete;

    // Asks the calculation to stop; it then ends with ECancelled.
    void Cancel() noexcept { cancel_.Request(); }

    // The progress calls the calculation has made so far (CallCount.h).
    std::uint64_t ProgressCalls() const noexcept { return cancel_.ProgressCalls(); }

    // True once the calculation has ended, waiting at most `timeout` for it.
    bool WaitFor(std::chrono::milliseconds timeout);

    // Waits for the end and returns the value, or rethrows the calculation's
    // error on the calling thread.
    Integer Result();

    // Bytes of stack the calculation thread got.
    std::size_t StackBytes() const noexcept { return stackBytes_; }

private:
    bool StartOn(std::size_t stackBytes, bool& shortOfThreads) noexcept;
    static void* ThreadMain(void* self);
    void Run() noexcept;
    void Join() noexcept;

    Work work_;
    OnEnd onEnd_;
    CancelToken cancel_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    Integer value_ = 0;
    std::exception_ptr error_;
    pthread_t thread_{};
    bool joinable_ = false;
    std::size_t stackBytes_ = 0;
    void* stack_ = nullptr;
};

// Runs `work` on a deep stack and hands back its value or its error.
Integer RunDeep(const DeepCalculation::Work& work);

} // namespace calc
