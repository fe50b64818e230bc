#include "calc/DeepCalculation.h"

#include "calc/Errors.h"
#include "calc/StackSize.h"

namespace calc {

DeepCalculation::DeepCalculation(Work work, OnEnd onEnd) : work_(std::move(work)), onEnd_(std::move(onEnd)) {
    for (std::size_t bytes = kStackBytes; bytes != 0; bytes = SmallerStack(bytes)) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, bytes);
        const int status = pthread_create(&thread_, &attributes, &DeepCalculation::ThreadMain, this);
        pthread_attr_destroy(&attributes);
        if (status == 0) {
            joinable_ = true;
            stackBytes_ = bytes;
            return;
        }
    }
    throw ECalculationNotStarted();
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
    }
}

Integer DeepCalculation::Result() {
    Join();
    if (error_) std::rethrow_exception(error_);
    return value_;
}

Integer RunDeep(const DeepCalculation::Work& work) { return DeepCalculation(work).Result(); }

} // namespace calc
