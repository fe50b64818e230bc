// SPDX-License-Identifier: MIT
#pragma once

#include "calc/Integer.h"
#include "calc/NestingLimit.h"

namespace calc {

class CancelToken;

// A(n, m) by plain recursion in wrapping 32-bit arithmetic:
//   A(0, m) = m + 1;  A(n, 0) = A(n - 1, 1);  A(n, m) = A(n - 1, A(n, m - 1)).
// Throws EStackOverflow past kNestingLimit, ECancelled once `cancel` is set.
// Needs a deep stack: run it through RunDeep (DeepCalculation.h).
Integer Ackermann(Integer n, Integer m);
Integer Ackermann(Integer n, Integer m, const CancelToken& cancel);

} // namespace calc
