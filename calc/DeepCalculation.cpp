// SPDX-License-Identifier: MIT
#include "calc/DeepCalculation.h"

#include "calc/Errors.h"
#include "calc/StackSize.h"
#include "calc/ThreadRoom.h"

#include <cerrno>
#include <sys/mman.h>

namespace calc {

namespace {

// Below the stack, so that running past its end faults at once.
constexpr std::size_t kGuardBytes = std::size_t{64} << 10;

} // namespace

DeepCalculation::DeepCalculation(Work work, OnEnd onEnd) : work_(std::move(work)), onEnd_(std::move(onEnd)) {
    // The thread begins its work only once the room kept for others is given
    // back, so that the threads the work starts find all the rest.
    const std::lock_guard starting(mutex_);
    using Shortage = ECalculationNotStarted::Shortage;
    Shortage shortage = Shortage::kMemory;
    const auto started = [this, &shortage] {
        const RoomKeptForOthers kept(1);
        if (!kept.Held()) {
            if (kept.ShortOfThreads()) shortage = Shortage::kThreads;
            return false;
        }
        // The largest stack that can be had: the thread either starts here,
        // or the calculation never counts as started and nothing waits for it.
        for (std::size_t bytes = kStackBytes; bytes != 0; bytes = SmallerStack(bytes)) {
            bool shortOfThreads = false;
            if (StartOn(bytes, shortOfThreads)) return true;
            if (shortOfThreads) {
                // A smaller stack gives no thread more room under the limit.
                shortage = Shortage::kThreads;
                return false;
            }
        }
        return false;
    };
    if (!started()) throw ECalculationNotStarted(shortage);
}

// The stack is mapped here, not by the C library, which keeps the stacks of
// ended threads mapped for the next ones: under ulimit -v or -d that room
// would be missing for whatever starts after a calculation.
bool DeepCalculation::StartOn(std::size_t bytes, bool& shortOfThreads) noexcept {
    void* const mapped = mmap(nullptr, kGuardBytes + bytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) return false;
    pthread_attr_t attributes;
    int status = mprotect(mapped, kGuardBytes, PROT_NONE) == 0 ? pthread_attr_init(&attributes) : errno;
    if (status == 0) {
        status = pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + kGuardBytes, bytes);
        if (status == 0) status = pthread_create(&thread_, &attributes, &DeepCalculation::ThreadMain, this);
        pthread_attr_destroy(&attributes);
    }
    if (status != 0) {
        // Its stack is mapped already: what is short is room under the
        // user's limit of processes (or the system's of threads).
        shortOfThreads = status == EAGAIN;
        munmap(mapped, kGuardBytes + bytes);
        return false;
    }
    stack_ = mapped;
    joinable_ = true;
    stackBytes_ = bytes;
    return true;
}

DeepCalculation::~DeepCalculation() {
    Cancel();
    Join();
}

void* DeepCalculation::ThreadMain(void* self) {
    static_cast<DeepCalculation*>(self)->Run();
    return nullptr;
}

void DeepCalculation::Run() noexcept {
    { const std::lock_guard started(mutex_); }
    // Named, so that a look at the process's threads (top -H, ps -L, a test)
    // tells the calculation from the window; the threads it starts inherit it.
    (void)pthread_setname_np(pthread_self(), "Berechnung");
    Integer value = 0;
    std::exception_ptr error;
    try {
        value = work_(cancel_);
    } catch (...) {
        error = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        value_ = value;
        error_ = std::move(error);
        done_ = true;
        ended_.notify_all();
    }
    if (onEnd_) onEnd_();
}

bool DeepCalculation::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [this] { return done_; });
}

void DeepCalculation::Join() noexcept {
    if (joinable_) {
        pthread_join(thread_, nullptr);
        joinable_ = false;
        munmap(stack_, kGuardBytes + stackBytes_);
        stack_ = nullptr;
    }
}

Integer DeepCalculation::Result() {
    Join();
    if (error_) std::rethrow_exception(error_);
    return value_;
}

Integer RunDeep(const DeepCalculation::Work& work) { return DeepCalculation(work).Result(); }

} // namespace calc
