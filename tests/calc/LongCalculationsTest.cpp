// The calculations that take seconds: billions of real calls, and the ones that
// nest too deep only after that much work.

#include "calc/Ackermann.h"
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

TEST(LongCalculations, SixtyFiveThousandLevelsStillComplete) {
    EXPECT_EQ(DeepAckermann(3, 13), 65533); // 65,535 levels
    EXPECT_EQ(DeepAckermann(4, 1), 65533);  // 65,536 levels
    EXPECT_EQ(DeepAckermann(5, 0), 65533);  // 65,537 levels
}

TEST(LongCalculations, TooDeepAfterBillionsOfCalls) {
    EXPECT_THROW(DeepAckermann(3, 14), EStackOverflow); // needs 131,071 levels
    EXPECT_THROW(DeepAckermann(4, 2), EStackOverflow);  // A(4, 1) first, then far too deep
}

TEST(LongCalculations, HofstadterFortyTakesAboutABillionCalls) {
    EXPECT_EQ(calc::RunDeep([](const calc::CancelToken& cancel) { return calc::HofstadterQ(40, cancel); }), 22);
}

} // namespace
