// SPDX-License-Identifier: MIT
#pragma once

#include "calc/CallCount.h"
#include "calc/Integer.h"
#include "calc/NestingLimit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calc {

class CancelToken;

// The calls of one calculation as they were really made, for a view that
// shows the recursion as a tree and steps through it: recorded by the very
// recursion that computes Ackermann and HofstadterQ (one compiled with a
// recording hook, the other without), on the calling thread, in the order the
// calls are made. Q is recorded sequentially, its four calls in the order of
// the definition: Q(x - 1), Q(x - a), Q(x - 2), Q(x - b).

// How many calls a trace records at most.
inline constexpr std::uint32_t kTracedCalls = 100'000;

// One recorded call.
struct TracedCall {
    static constexpr std::uint32_t kNoParent = UINT32_MAX;
    // The index of the call that made it; kNoParent for the outermost call.
    std::uint32_t parent = kNoParent;
    // Its level: 1 for the outermost call, one more for each call below.
    std::uint32_t level = 1;
    // Its arguments: n and m for A(n, m); x and 0 for Q(x).
    Integer first = 0;
    Integer second = 0;
    // What it returned, once `returned`.
    Integer value = 0;
    bool returned = false;

    friend bool operator==(const TracedCall&, const TracedCall&) = default;
};

// One step of the run: a call is made (the outermost call's step is its
// start), or a call returns its value.
struct TraceStep {
    enum class Kind : std::uint8_t { kCall, kReturn };
    Kind kind = Kind::kCall;
    std::uint32_t call = 0; // index into CallTrace::calls

    friend bool operator==(const TraceStep&, const TraceStep&) = default;
};

struct CallTrace {
    enum class Function : std::uint8_t { kAckermann, kHofstadterQ };
    // How the recorded run ended.
    enum class End : std::uint8_t {
        kReturned,      // every call was recorded and the outermost returned
        kBound,         // it stopped once `bound` calls had been recorded
        kStackOverflow, // a call went past the nesting limit (it is the last recorded)
    };

    Function function = Function::kAckermann;
    Integer first = 0;  // n, or x
    Integer second = 0; // m, or 0
    End end = End::kReturned;
    // In the order they were made, the outermost first; a call's children are
    // the later calls that name it as parent, in the order they were made.
    std::vector<TracedCall> calls;
    // Every step in order: each recorded call is made once and, unless the run
    // stopped inside it, returns once.
    std::vector<TraceStep> steps;
    // What the whole calculation makes, from the count model: the calls of the
    // complete run (to the overflow, for one that overflows) and its deepest
    // level. Shown against the recorded ones when the run was cut short.
    CallCount whole;
};

// Records A(n, m) (Ackermann.h) up to `bound` calls, nesting at most
// `nestingLimit` deep. Needs a deep stack: run it through RunDeep
// (DeepCalculation.h) or a DeepCalculation. Reaching the bound or the nesting
// limit ends the trace and is told in its `end`; a cancel raises ECancelled.
// Raises std::bad_alloc where its memory cannot be had.
//
// A run that makes at most `bound` calls (as `whole` says) is recorded to its
// end, its return or its overflow; any other stops as its `bound`-th call is
// made, which is then the last step, and computes nothing more. A bound of 0
// records nothing. The limit is taken within 1 .. kNestingLimit (the
// calculation's stack holds no more), and `whole` is counted with it. The
// memory, TraceBytes(calls recorded), is reserved before the run starts.
CallTrace TraceAckermann(Integer n, Integer m, const CancelToken& cancel, std::uint32_t bound = kTracedCalls,
                         int nestingLimit = kNestingLimit);

// The same for Q(x) (HofstadterQ.h).
CallTrace TraceHofstadterQ(Integer x, const CancelToken& cancel, std::uint32_t bound = kTracedCalls,
                           int nestingLimit = kNestingLimit);

// Bytes a trace of `calls` calls holds at most, to state the bound's cost.
constexpr std::size_t TraceBytes(std::uint32_t calls) {
    return std::size_t{calls} * (sizeof(TracedCall) + 2 * sizeof(TraceStep));
}

} // namespace calc
