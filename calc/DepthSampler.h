// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace calc {

struct DepthSlot;

// How deep a running calculation nests, seen from outside the recursion: a
// sampler thread sends a signal to each thread that runs a recursion, and the
// handler, on that thread, reads where the interrupted code had its stack
// pointer. The distance from the recursion's first frame, over the stack one
// level takes, is the depth. The recursion does nothing for it: no call
// counts a level or stores one, so every call costs what it did.
//
// The two figures the arithmetic needs are measured, not assumed: each
// recursion runs once at two depths the count model knows exactly
// (CallCount.h) on a stack painted with a pattern, and how far down the
// pattern is gone gives the bytes per level and the stack between the first
// frame and the point where the recursion's thread marks it (DepthAnchor.h).
// The handler only records where the stack pointer was; the sampler's thread
// turns that into levels.
//
// A sample never tells more than the true depth: it counts only whole levels
// below the mark, never the one the thread is on its way into.

enum class Recursion { kAckermann, kHofstadterQ };

// What one level of a recursion takes on the stack: a thread whose stack
// pointer lies `reach` bytes below its mark is at least
// ceil((reach - reachAtZero) / bytesPerLevel) levels into the recursion.
struct FrameShape {
    long bytesPerLevel = 0; // 0 where the measurement failed
    long reachAtZero = 0;
};

// Measured once per recursion and kept; safe to call from several threads.
FrameShape MeasureFrames(Recursion recursion);

// Samples the depth of the running recursion `recursion` every `interval`
// while it lives, from a thread of its own. Each sample is the deepest level
// any marked thread is at; a moment at which no thread is inside a marked
// recursion gives none. The program runs one calculation at a time, and the
// sampler looks at every marked thread of the process.
//
// The signal (a real-time one) goes only to threads that are marked; the
// handler changes nothing but the thread's own slot (AnswerDepthSignal) and is
// harmless at any other time, so the sampler may end whenever it likes.
class DepthSampler {
public:
    static constexpr std::chrono::milliseconds kInterval{30};

    explicit DepthSampler(Recursion recursion, std::chrono::milliseconds interval = kInterval);
    // Stops sampling and waits for the sampler thread to end.
    ~DepthSampler();
    DepthSampler(const DepthSampler&) = delete;
    DepthSampler& operator=(const DepthSampler&) = delete;

    // Whether depths can be read on this platform and the frames were measured.
    bool Available() const noexcept { return shape_.bytesPerLevel > 0; }

    // The samples taken after the first `from` ones, oldest first.
    std::vector<int> Samples(std::size_t from = 0) const;

private:
    void Run();
    int SampleOnce(std::vector<unsigned>& sent, std::vector<int>& asked);
    int DepthOf(const DepthSlot& slot) const noexcept;

    FrameShape shape_;
    std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<int> samples_;
    std::thread thread_;
};

} // namespace calc
