// SPDX-License-Identifier: MIT
// The calculations that take seconds: billions of real calls, and the ones that
// nest too deep only after that much work.

#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <gtest/gtest.h>

namespace {

using calc::EStackOverflow;
using calc::Integer;

Integer DeepAckermann(Integer n, Integer m) {
    return calc::RunDeep([=](const calc::CancelToken& cancel) { return calc::Ackermann(n, m, cancel); });
}

// A(5, 0) = A(4, 1) = A(3, 13): each call is the next one a level deeper, so
// one calculation of A(5, 0) makes the ~2.86 billion calls of all three and
// nests deepest.
TEST(LongCalculations, SixtyFiveThousandLevelsStillComplete) {
    ASSERT_EQ(calc::CountAckermannCalls(5, 0).deepest, 65'537);
    EXPECT_EQ(DeepAckermann(5, 0), 65533);
}

// A(4, 2) = A(3, A(4, 1)): all of A(4, 1) first, then A(3, 65533), far
// deeper than the limit.
TEST(LongCalculations, TooDeepAfterBillionsOfCalls) {
    const auto count = calc::CountAckermannCalls(4, 2);
    ASSERT_TRUE(count.overflows);
    ASSERT_GT(count.calls.exact, calc::CountAckermannCalls(4, 1).calls.exact);
    EXPECT_THROW(DeepAckermann(4, 2), EStackOverflow);
}

TEST(LongCalculations, HofstadterFortyTakesAboutABillionCalls) {
    EXPECT_EQ(calc::RunDeep([](const calc::CancelToken& cancel) { return calc::HofstadterQ(40, cancel); }), 22);
}

} // namespace
