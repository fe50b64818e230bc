// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <latch>
#include <pthread.h>
#include <vector>

// What the calculator and the window layer both ask of the user's thread
// limit (ulimit -u). Nothing here depends on Qt.
namespace base {

// Threads that do nothing but wait until this goes, so that they count
// against the limits of the process meanwhile.
class WaitingThreads {
public:
    WaitingThreads() = default;
    ~WaitingThreads();
    WaitingThreads(const WaitingThreads&) = delete;
    WaitingThreads& operator=(const WaitingThreads&) = delete;

    // Starts up to `count` more, each on a stack of `stackBytes`, and tells
    // how many of them started before the first that could not.
    std::size_t Start(std::size_t count, std::size_t stackBytes);

private:
    std::latch release_{1};
    std::vector<pthread_t> threads_;
};

// Whether the user's thread limit, `limit` (SIZE_MAX for none), leaves
// `more` threads with a wide margin even if every task of the system now
// were the user's: the count of all tasks is one read of /proc, where
// counting the user's own would mean reading every process's. False when
// the count cannot be read; then only starting them tells.
bool FarFromThreadLimit(std::size_t limit, std::size_t more);

} // namespace base
