#include "calc/HofstadterQ.h"

namespace calc {

namespace {

thread_local NestingBounds tBounds;

// Out of line, so that the hot path reads the bounds without forming their address.
[[noreturn]] CALC_COLD void Abandon() { Nesting::Abandon(tBounds); }

CALC_RECURSIVE Integer Nest(Integer x, int level) {
    if (x < 3) return 1;
    if (level >= tBounds.levels.load(std::memory_order_relaxed)) Abandon();
    const Integer a = Nest(WrapSub(x, 1), level + 1);
    const Integer s = Nest(WrapSub(x, a), level + 1);
    const Integer b = Nest(WrapSub(x, 2), level + 1);
    return WrapAdd(s, KeepFrame(Nest(WrapSub(x, b), level + 1)));
}

const CancelToken kNeverCancelled;

} // namespace

Integer HofstadterQ(Integer x, const CancelToken& cancel) {
    return Nesting::Run(tBounds, cancel, [&] { return Nest(x, 1); });
}

Integer HofstadterQ(Integer x) { return HofstadterQ(x, kNeverCancelled); }

} // namespace calc
