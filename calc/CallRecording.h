// SPDX-License-Identifier: MIT
#pragma once

// The hook both recursions are compiled with, once empty for the calculation
// and once recording for CallTrace (CallTrace.h): the same source makes both,
// and the empty hook compiles away to nothing, so that the calculation's code
// stays what it is without it. Not for callers of Ackermann or HofstadterQ.

#include "calc/CancelToken.h"
#include "calc/Integer.h"

#include <csetjmp>
#include <cstdint>

namespace calc {

// Every call of the recursion tells its hook Call as it starts, with its
// arguments and level, and Return with the value it returns, just before it
// returns it. A call that fails the nesting check, or is stopped, never
// returns. Both are statements of their own: a hook wrapped around the value
// returned, though empty, had the optimiser copy the first levels of Q's
// calculation once fewer than without it.

// The calculation's hook: nothing.
struct Unrecorded {
    static void Call(Integer /*first*/, Integer /*second*/, std::uint32_t /*level*/) noexcept {}
    static void Return(Integer /*value*/) noexcept {}
};

// The recording hook: each call and return goes into the trace being recorded
// on this thread (CallTrace.cpp). Call leaves the recursion, through
// RunRecorded, once the trace holds as many calls as it may.
struct Recorded {
    static void Call(Integer first, Integer second, std::uint32_t level) noexcept;
    static void Return(Integer value) noexcept;
};

// Where the recording on this thread leaves the recursion when it stops.
void StopRecordingAt(std::jmp_buf* stop) noexcept;

// Runs `recursion()`, the recursion compiled with Recorded, inside
// Nesting::Run's body: false when the recording stopped it at its bound. The
// stop jumps straight back here, like Abandon to Nesting::Run, past frames
// that hold nothing to clean up.
template <class Recursion>
bool RunRecorded(Recursion recursion) {
    std::jmp_buf stop;
    if (setjmp(stop) != 0) return false;
    StopRecordingAt(&stop);
    recursion();
    return true;
}

// The recursions compiled with Recorded, run on the calling thread with its
// checks: Q sequentially, nesting at most `nestingLimit` deep (1 ..
// kNestingLimit). False when the recording stopped them; EStackOverflow and
// ECancelled as the calculations raise them.
bool RecordAckermann(Integer n, Integer m, const CancelToken& cancel, int nestingLimit);
bool RecordHofstadterQ(Integer x, const CancelToken& cancel, int nestingLimit);

} // namespace calc
