// SPDX-License-Identifier: MIT
#include "calc/Ackermann.h"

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

CALC_RECURSIVE Integer Nest(LevelAndN levelAndN, Integer m) {
    if (NOf(levelAndN) == 0) return WrapAdd(m, 1);
    const LevelAndN sameN = levelAndN + kOneLevel;
    if (sameN >= tBounds.packed.load(std::memory_order_relaxed)) Abandon();
    const LevelAndN nMinus1 = sameN - 1;
    if (m == 0) {
        CountProgress();
        return KeepFrame(Nest(nMinus1, 1));
    }
    const Integer inner = Nest(sameN, WrapSub(m, 1));
    return KeepFrame(Nest(nMinus1, inner));
}

const CancelToken kNeverCancelled;

} // namespace

Integer Ackermann(Integer n, Integer m, const CancelToken& cancel) {
    const LevelAndN outermost = kOneLevel | static_cast<std::uint32_t>(n);
    return Nesting::Run(tBounds, cancel, 1, [&] { return Nest(outermost, m); });
}

Integer Ackermann(Integer n, Integer m) { return Ackermann(n, m, kNeverCancelled); }

} // namespace calc
