#include "calc/RecursionSupport.h"

#include "calc/DepthSampler.h"
#include "calc/Errors.h"

namespace calc {

void Abandon(NestingBounds& bounds) {
    // The jump skips the destructor of the recursion's depth mark.
    LeaveDepthAnchor();
    std::longjmp(*bounds.escape, bounds.Cancelled() ? Nesting::kCancelled : Nesting::kTooDeep);
}

void Nesting::Raise(int reason) {
    if (reason == kCancelled) throw ECancelled();
    throw EStackOverflow();
}

} // namespace calc
