#pragma once

#include "calc/Integer.h"
#include "calc/NestingLimit.h"

namespace calc {

class CancelToken;

// Hofstadter's Q(x) by plain recursion in wrapping 32-bit arithmetic:
//   Q(x) = 1 for x < 3;  Q(x) = Q(x - Q(x - 1)) + Q(x - Q(x - 2)),
// the four calls made in the order Q(x-1), Q(x-a), Q(x-2), Q(x-b).
// Throws EStackOverflow past kNestingLimit, ECancelled once `cancel` is set.
// Needs a deep stack: run it through RunDeep (DeepCalculation.h).
Integer HofstadterQ(Integer x);
Integer HofstadterQ(Integer x, const CancelToken& cancel);

} // namespace calc
