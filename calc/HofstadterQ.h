// SPDX-License-Identifier: MIT
#pragma once

#include "calc/Integer.h"
#include "calc/NestingLimit.h"

namespace calc {

class CancelToken;

// Hofstadter's Q(x) by plain recursion in wrapping 32-bit arithmetic:
//   Q(x) = 1 for x < 3;  Q(x) = Q(x - Q(x - 1)) + Q(x - Q(x - 2)),
// every call a real nested call, nothing cached. The two chains of a call,
// Q(x-1) then Q(x-a) and Q(x-2) then Q(x-b), do not depend on each other: near
// the top of the recursion they run as parallel tasks on all the cores the
// process may use, each in its own order. Throws EStackOverflow when any call
// would nest deeper than kNestingLimit, counted from the outermost call,
// ECancelled once `cancel` is set; either stops every task.
// Needs a deep stack: run it through RunDeep (DeepCalculation.h).
Integer HofstadterQ(Integer x);
Integer HofstadterQ(Integer x, const CancelToken& cancel);
// The same on at most `threads` threads, the calling one included.
Integer HofstadterQ(Integer x, const CancelToken& cancel, int threads);

// The workers Q may run on besides the calculating thread: as many as fit the
// limits of the process (ThreadRoom.h) when the first calculation that forks
// starts them, down to none. They are kept, asleep between calculations,
// until the program ends. Asking starts them.
int HofstadterQWorkers();

// The same recursion with its four calls in the order Q(x-1), Q(x-a), Q(x-2),
// Q(x-b), all on the calling thread.
Integer SequentialHofstadterQ(Integer x, const CancelToken& cancel);

} // namespace calc
