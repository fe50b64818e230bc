// SPDX-License-Identifier: MIT
#include "calc/RecursionSupport.h"

#include "calc/Errors.h"

namespace calc {

// Jumps from a stopped recursion back to Nesting::Run, which detaches the bounds, then throws
// through Raise.
void Abandon(NestingBounds& bounds) {
    // A cancel request outranks excess depth.
    std::longjmp(*bounds.escape, bounds.Cancelled() ? Nesting::kCancelled : Nesting::kTooDeep);
}

void Nesting::Raise(int reason) {
    if (reason == kCancelled) throw ECancelled();
    throw EStackOverflow();
}

} // namespace calc
