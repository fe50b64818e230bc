// SPDX-License-Identifier: MIT
#pragma once

#include "calc/Integer.h"
#include "calc/NestingLimit.h"

#include <cstdint>

namespace calc {

// What a calculation will cost, known before it runs: how many calls the plain
// recursion makes, how deep it nests and whether it ends in a stack overflow,
// all derived from the recurrences instead of by running them.
//
// The recursion being modelled, in wrapping Integer arithmetic:
//
//   A(n, m) = m + 1                    if n = 0
//           = A(n - 1, 1)              if m = 0
//           = A(n - 1, A(n, m - 1))    otherwise, the inner call first
//   Q(x)    = 1                        if x < 3
//           = Q(x - a) + Q(x - b)      otherwise, with a = Q(x - 1) and
//                                      b = Q(x - 2), the calls made in the order
//                                      Q(x - 1), Q(x - a), Q(x - 2), Q(x - b)
//
// The outermost call is level 1 and every call it makes is one level deeper. A
// call at level `nestingLimit` that would make calls fails instead, before
// making any: that ends the calculation with EStackOverflow. Calls that make no
// calls (n = 0, x < 3) never fail. Every count below takes the limit the
// recursion checks (kNestingLimit) unless told another.

// Limits outside 1 .. kMaxCountedNestingLimit are taken as the nearest bound:
// the model of Q keeps a table as long as the limit.
inline constexpr int kMaxCountedNestingLimit = 1 << 20;

// A count that may not fit in 64 bits. Every count is also given as a decimal
// logarithm, which is what a display or an estimate of time works with; for a
// count that fits it is the logarithm of the exact value, otherwise the value
// is found in floating point with a relative error far below 10^-9.
struct CallTotal {
    bool fits = true;
    std::uint64_t exact = 0; // the count when it fits, else UINT64_MAX
    double log10 = 0;        // log10 of the count; minus infinity for zero

    friend bool operator==(const CallTotal&, const CallTotal&) = default;
};

// The calls by which a running calculation can tell how far it has come.
// Counting every call would slow the recursion down; these are rare, never far
// apart, and each lies on a branch the recursion takes anyway:
//
//   Ackermann: a call with n != 0 and m = 0, counted as it goes on to call
//     A(n - 1, 1). About one per A(1, m) subcalculation: A(3, 10) makes 8,178
//     in 44.7 million calls, never more than 16,374 calls apart. Their share
//     is not steady (the subcalculations grow along the run: at two thirds of
//     them A(3, 10) has made only a third of its calls), so the count is
//     turned into calls done by AckermannCallsAtProgressCall, exactly.
//   Q: a call with x = kQProgressArgument, counted once it has passed the
//     nesting check. Q(40) makes 75,155 of them in 1.14 billion calls. Every
//     long run is made of the same subcalculations, so their share is steady:
//     their count over the total stays within 0.4 % of the calls done over
//     the total in Q(30), within 0.1 % in Q(34).
//
// The call that fails with the overflow is never one of them.
inline constexpr Integer kQProgressArgument = 16;

struct CallCount {
    // Every call made, the outermost included. For a calculation that fails,
    // the calls made until it fails, the failing call included.
    CallTotal calls;
    // The progress calls among them (see above).
    CallTotal progressCalls;
    // The deepest level any call reaches: 1 for the outermost call alone. A
    // calculation that fails reaches the limit itself.
    int deepest = 1;
    bool overflows = false;

    friend bool operator==(const CallCount&, const CallCount&) = default;
};

// Total for every n, m and limit, and takes microseconds. Its counts always fit:
// even the largest limit keeps Ackermann below 10^12 calls.
CallCount CountAckermannCalls(Integer n, Integer m, int nestingLimit = kNestingLimit) noexcept;

// Total for every x and limit. The first call for a large x extends a table of
// Q up to x, which for x near the program's limit takes a few milliseconds
// once; after that every answer takes well under a microsecond. Safe to call
// from several threads. Raises std::bad_alloc when the table cannot grow (it
// is left as it was, and later calls may try again).
CallCount CountHofstadterQCalls(Integer x, int nestingLimit = kNestingLimit);

// The calls A(n, m) has made by the time it makes its r-th progress call, that
// call included: 0 for r = 0, and all its calls for r beyond its progress
// calls. Total, and takes microseconds like CountAckermannCalls.
std::uint64_t AckermannCallsAtProgressCall(Integer n, Integer m, std::uint64_t r,
                                           int nestingLimit = kNestingLimit) noexcept;

// About how many calls the Q(x) counted as `count` (CountHofstadterQCalls) has
// made by the time it has made `r` progress calls: r's share of its progress
// calls, of all its calls. No exact figure exists while Q runs on several
// cores, whose tasks count in no fixed order; on one core it is within 0.4 %
// of the total from Q(30) on. 0 for r = 0 and for a calculation without
// progress calls; UINT64_MAX where the figure passes 64 bits.
std::uint64_t HofstadterQCallsAtProgressCall(const CallCount& count, std::uint64_t r) noexcept;

} // namespace calc
