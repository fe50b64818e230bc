// SPDX-License-Identifier: MIT
#include "calc/Ackermann.h"

#include "calc/CallRecording.h"
#include "calc/RecursionSupport.h"

#include <cstdint>

namespace calc {

namespace {

// The level of a call travels in the upper half of a 64-bit word whose lower
// half is n: the recursion then keeps no more registers alive across its calls
// than the bare recurrence does, which is what keeps the nesting check nearly
// free. n - 1 is taken only when n != 0, so it never borrows from the level.
using LevelAndN = std::uint64_t;
constexpr LevelAndN kOneLevel = LevelAndN{1} << 32;

constexpr Integer NOf(LevelAndN word) noexcept { return static_cast<Integer>(static_cast<std::uint32_t>(word)); }

constinit thread_local NestingBounds tBounds;

[[noreturn]] CALC_COLD void Abandon() { calc::Abandon(tBounds); }

// Out of line too: a count on the hot path, however rarely it runs, moves the
// recursion's code and measurably slows every call.
CALC_COLD void CountProgress() { CountProgressCall(tBounds); }

// The recursion, with the hook (CallRecording.h) that the calculation leaves
// empty and the trace records with.
template <class Hook>
CALC_RECURSIVE Integer Nest(LevelAndN levelAndN, Integer m) {
    Hook::Call(NOf(levelAndN), m, static_cast<std::uint32_t>(levelAndN >> 32));
    if (NOf(levelAndN) == 0) {
        const Integer value = WrapAdd(m, 1);
        Hook::Return(value);
        return value;
    }
    const LevelAndN sameN = levelAndN + kOneLevel;
    if (sameN >= tBounds.packed.load(std::memory_order_relaxed)) Abandon();
    const LevelAndN nMinus1 = sameN - 1;
    if (m == 0) {
        CountProgress();
        const Integer value = KeepFrame(Nest<Hook>(nMinus1, 1));
        Hook::Return(value);
        return value;
    }
    const Integer inner = Nest<Hook>(sameN, WrapSub(m, 1));
    const Integer value = KeepFrame(Nest<Hook>(nMinus1, inner));
    Hook::Return(value);
    return value;
}

const CancelToken kNeverCancelled;

} // namespace

Integer Ackermann(Integer n, Integer m, const CancelToken& cancel) {
    const LevelAndN outermost = kOneLevel | static_cast<std::uint32_t>(n);
    return Nesting::Run(tBounds, cancel, 1, [&] { return Nest<Unrecorded>(outermost, m); });
}

bool RecordAckermann(Integer n, Integer m, const CancelToken& cancel, int nestingLimit) {
    const LevelAndN outermost = kOneLevel | static_cast<std::uint32_t>(n);
    return Nesting::Run(
        tBounds, cancel, 1, [&] { return RunRecorded([&] { (void)Nest<Recorded>(outermost, m); }); }, nestingLimit);
}

Integer Ackermann(Integer n, Integer m) { return Ackermann(n, m, kNeverCancelled); }

} // namespace calc
