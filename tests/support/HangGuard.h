// SPDX-License-Identifier: MIT
#pragma once

// Fails a test program that does not come back from one call, instead of
// letting it hang for ever: each call runs under the guard, and a thread of
// the guard's own ends the process with a message naming the call once the
// call has lasted kHangSeconds. No measure of speed: a call that returns at
// all within that passes. It keeps the slowest call it saw, for the test to
// report.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class HangGuard {
public:
    static constexpr int kHangSeconds = 10;

    HangGuard()
        : watch_([this] {
              std::unique_lock lock(mutex_);
              while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; })) {
                  if (!inside_ || Clock::now() - since_ < std::chrono::seconds(kHangSeconds)) continue;
                  std::fprintf(stderr, "\n%s did not return within %d s: the test program ends here\n", call_.c_str(),
                               kHangSeconds);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}

    ~HangGuard() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        watch_.join();
    }

    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // Runs `call`, which `what` describes.
    template <class Call>
    auto Run(std::string what, Call&& call) {
        Enter(std::move(what));
        struct Leaving {
            HangGuard* guard;
            ~Leaving() { guard->Leave(); }
        } leaving{this};
        return call();
    }

    std::chrono::nanoseconds Slowest() const { return slowest_; }
    const std::string& SlowestCall() const { return slowestCall_; }

private:
    using Clock = std::chrono::steady_clock;

    void Enter(std::string what) {
        const std::lock_guard lock(mutex_);
        call_ = std::move(what);
        since_ = Clock::now();
        inside_ = true;
    }

    void Leave() {
        const std::lock_guard lock(mutex_);
        inside_ = false;
        const auto took = Clock::now() - since_;
        if (took > slowest_) {
            slowest_ = took;
            slowestCall_ = call_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool inside_ = false;
    Clock::time_point since_;
    std::string call_;
    std::chrono::nanoseconds slowest_{0};
    std::string slowestCall_;
    std::thread watch_;
};
