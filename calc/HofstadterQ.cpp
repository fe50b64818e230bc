#include "calc/HofstadterQ.h"

#include "calc/RecursionSupport.h"

namespace calc {

namespace {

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
    return Nesting::Run(cancel, [&] { return Nest(x, 1); });
}

Integer HofstadterQ(Integer x) { return HofstadterQ(x, kNeverCancelled); }

} // namespace calc
