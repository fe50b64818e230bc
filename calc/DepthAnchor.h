// SPDX-License-Identifier: MIT
#pragma once

// Where the recursion on each thread starts, for the depth sampler
// (DepthSampler.h): both recursions mark it, the sampler reads it, and the
// sampler's signal is answered here, on the interrupted thread. The recursions
// need nothing of the sampler, nor the sampler of this but the marks.

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#define CALC_DEPTH_SAMPLING 1
#else
#define CALC_DEPTH_SAMPLING 0
#endif

namespace calc {

// Marks, for as long as it lives, that the recursion on this thread starts
// right below it, with its first call at `level`. Made once per descent, never
// per call, by Nesting::Run (RecursionSupport.h) in the frame the recursion's
// escape jumps back to, so that it ends by its destructor however the
// recursion is left.
class DepthAnchor {
public:
    explicit DepthAnchor(int level) noexcept;
    ~DepthAnchor();
    DepthAnchor(const DepthAnchor&) = delete;
    DepthAnchor& operator=(const DepthAnchor&) = delete;
};

// How many threads of the process are inside a marked recursion now: the
// ones a sampler sends its signal to.
int MarkedThreads() noexcept;

// One thread that has marked a recursion at least once. Every field is a
// lock-free atomic: the thread writes them, its mark from its code and its
// answers from the sampler's signal, and the sampler reads them from its own.
struct alignas(64) DepthSlot {
    std::atomic<pid_t> thread{0};
    std::atomic<bool> marked{false};
    // The mark: the frame the recursion starts below, and its first level.
    std::atomic<std::uintptr_t> anchor{0};
    std::atomic<int> level{0};
    // The answer to the last signal: the interrupted stack pointer and the
    // mark it lay under, taken together, since the thread may mark another
    // descent before the sampler reads them; a stack of 0 where the thread
    // was not marked. `answers` counts them, and is written last.
    std::atomic<std::uintptr_t> answeredStack{0};
    std::atomic<std::uintptr_t> answeredAnchor{0};
    std::atomic<int> answeredLevel{0};
    std::atomic<unsigned> answers{0};
};

// More than the threads a calculation runs on; a thread beyond them is
// simply not sampled.
inline constexpr int kDepthSlots = 512;

// The slots, and one past the highest ever taken, so that a scan stops early.
DepthSlot* DepthSlots() noexcept;
int DepthSlotsUsed() noexcept;

// This thread's slot, taken on first use and given back when the thread ends;
// null when all are taken.
DepthSlot* OwnDepthSlot() noexcept;

// Answers the sampler's signal on the interrupted thread, from the signal
// handler's context: records where the thread's stack pointer was and under
// which mark, and nothing else. Touches only this thread's slot, with
// lock-free atomics, and calls nothing.
void AnswerDepthSignal(void* context) noexcept;

} // namespace calc
