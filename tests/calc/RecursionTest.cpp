// SPDX-License-Identifier: MIT
#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calc::Ackermann;
using calc::DeepCalculation;
using calc::ECancelled;
using calc::EStackOverflow;
using calc::HofstadterQ;
using calc::Integer;
using calc::kNestingLimit;
using calc::RunDeep;

// These extremes probe the edges of Integer: A(0, kMax) must wrap to kMin, and kMin also serves as
// a far negative argument.
constexpr Integer kMin = std::numeric_limits<Integer>::min();
constexpr Integer kMax = std::numeric_limits<Integer>::max();

// The lambda copies n and m and passes on the token it is handed. An overflow inside the recursion
// comes out of this call as EStackOverflow, so the tests can wrap it in EXPECT_THROW directly.
Integer DeepAckermann(Integer n, Integer m) {
    return RunDeep([=](const calc::CancelToken& cancel) { return Ackermann(n, m, cancel); });
}

Integer DeepQ(Integer x) {
    return RunDeep([=](const calc::CancelToken& cancel) { return HofstadterQ(x, cancel); });
}

struct AckermannCase {
    Integer n, m, value;
};

TEST(Ackermann, ValuesIncludingWrapAround) {
    // With n = 0 the result is m + 1 for negative m too, hence A(0, -5) = -4.
    const std::vector<AckermannCase> cases = {
        {0, 0, 1},           {1, 0, 2}, {2, 3, 9},   {3, 3, 61}, {4, 0, 13},   {0, -5, -4},     {0, kMax, kMin},
        {0, kMin, kMin + 1}, {1, 5, 7}, {2, 10, 23}, {3, 0, 5},  {3, 8, 2045}, {1, 1000, 1002}, {2, 1000, 2003},
    };
    for (const auto& [n, m, value] : cases) {
        SCOPED_TRACE(testing::Message() << "A(" << n << ", " << m << ")");
        EXPECT_EQ(DeepAckermann(n, m), value);
    }
}

TEST(Ackermann, ClosedFormsHoldForSmallN) {
    for (Integer m = 0; m <= 12; ++m) {
        EXPECT_EQ(DeepAckermann(1, m), m + 2);
        EXPECT_EQ(DeepAckermann(2, m), 2 * m + 3);
        // The work for A(3, m) grows about fourfold with each step of m, so this row stops early.
        // For m = 3 the form gives (1 << 6) - 3 = 61, as in the table above.
        if (m <= 7) {
            EXPECT_EQ(DeepAckermann(3, m), (1 << (m + 3)) - 3);
        }
    }
}

TEST(Ackermann, NestingLimitFromBothSides) {
    // The tests rest on both bounds: A(1, 65535) needs 65,537 levels and must fit, while Q(100000)
    // needs 99,999 and must not.
    static_assert(kNestingLimit >= 65'537 && kNestingLimit < 99'999);
    // A(1, m) nests m + 2 levels.
    EXPECT_EQ(DeepAckermann(1, kNestingLimit - 2), kNestingLimit);
    // One more than the last m that fits: limit - 1 needs limit + 1 levels.
    EXPECT_THROW(DeepAckermann(1, kNestingLimit - 1), EStackOverflow);
    // A(2, m) nests 2m + 4 levels; A(1, 65535) nests as deep as A(5, 0).
    EXPECT_EQ(DeepAckermann(1, 65'535), 65'537);
    EXPECT_EQ(DeepAckermann(2, 2'000), 4'003);
}

TEST(Ackermann, ArgumentsThatNeverReachTheBaseCaseOverflow) {
    // A negative n or m only moves further from zero. {1, kMax} does head for m = 0, but needs far
    // more levels than the limit allows.
    const std::vector<std::pair<Integer, Integer>> cases = {
        {-1, 0}, {-1, 5}, {-1, -1}, {kMin, 0}, {1, -1}, {2, -1}, {5, kMin}, {1, kMax},
    };
    for (const auto& [n, m] : cases) {
        SCOPED_TRACE(testing::Message() << "A(" << n << ", " << m << ")");
        // A plain try block, since the message is checked as well as the type.
        try {
            DeepAckermann(n, m);
            ADD_FAILURE() << "completed";
        } catch (const EStackOverflow& error) {
            EXPECT_EQ(error.Message(), "Stack-Überlauf");
        }
    }
}

TEST(HofstadterQ, Values) {
    const std::vector<Integer> first = {1, 1, 2, 3, 3, 4, 5, 5, 6, 6, 6, 8, 8, 8, 10, 9, 10, 11, 11, 12};
    for (Integer x = 1; x <= static_cast<Integer>(first.size()); ++x) {
        // The list starts at Q(1), so x = 6 reads first[5] = 4, which is Q(6 - 3) + Q(6 - 3) = 2 +
        // 2.
        EXPECT_EQ(DeepQ(x), first[static_cast<std::size_t>(x - 1)]) << "Q(" << x << ")";
    }
    // Arguments below 1 yield 1 without an overflow, even kMin.
    const std::vector<std::pair<Integer, Integer>> more = {
        {0, 1}, {-7, 1}, {kMin, 1}, {25, 14}, {30, 16},
    };
    for (const auto& [x, value] : more) EXPECT_EQ(DeepQ(x), value) << "Q(" << x << ")";
}

TEST(HofstadterQ, NestingLimitFromBothSides) {
    // The first descent of Q(x) nests x - 1 levels, all at the start.
    EXPECT_THROW(DeepQ(kNestingLimit + 2), EStackOverflow);
    EXPECT_THROW(DeepQ(100'000), EStackOverflow);
    EXPECT_THROW(DeepQ(kMax), EStackOverflow);

    // Q(limit + 1) reaches exactly the limit on its way down and then works on
    // for a very long time: by then it must be busy, not failed.
    DeepCalculation inside([](const calc::CancelToken& cancel) { return HofstadterQ(kNestingLimit + 1, cancel); });
    // An overflow would have ended the calculation and made WaitFor return true.
    EXPECT_FALSE(inside.WaitFor(300ms));
    // Result waits for the end, so the cancel must come first or the test would sit through the
    // whole calculation.
    inside.Cancel();
    EXPECT_THROW(inside.Result(), ECancelled);
}

TEST(DeepCalculation, CancelStopsLongCalculationsPromptly) {
    const std::vector<DeepCalculation::Work> long_running = {
        [](const calc::CancelToken& c) { return Ackermann(4, 1, c); },
        [](const calc::CancelToken& c) { return Ackermann(3, 20, c); },
        [](const calc::CancelToken& c) { return HofstadterQ(60, c); },
    };
    for (const auto& work : long_running) {
        DeepCalculation calculation(work);
        // Each piece of work must outlast this wait, or there would be nothing left to cancel.
        EXPECT_FALSE(calculation.WaitFor(50ms));
        const auto asked = std::chrono::steady_clock::now();
        calculation.Cancel();
        EXPECT_TRUE(calculation.WaitFor(5s));
        // The clock starts before Cancel, so this is the real bound on stopping; the 5 s above
        // only limits how long a stuck calculation is waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_THROW(calculation.Result(), ECancelled);
    }
}

TEST(DeepCalculation, DestroyingARunningCalculationStopsIt) {
    {
        // Neither Cancel nor Result is called here, so the destructor at the closing brace must
        // end the work by itself.
        DeepCalculation abandoned([](const calc::CancelToken& c) { return HofstadterQ(70, c); });
    }
    EXPECT_EQ(DeepQ(10), 6);
}

// Every way out of an overflow leaves the next calculation as the first;
// thousands of them in one process are the overflow soak's.
TEST(DeepCalculation, AfterEachKindOfOverflowTheNextCalculationWorks) {
    EXPECT_THROW(DeepQ(100'000), EStackOverflow);       // straight down
    EXPECT_THROW(DeepAckermann(-1, -1), EStackOverflow); // never reaches n = 0
    EXPECT_THROW(DeepAckermann(1, -1), EStackOverflow);  // never reaches m = 0
    // This needs 2 * 86,000 + 4 = 172,004 levels, well past the limit.
    EXPECT_THROW(DeepAckermann(2, 86'000), EStackOverflow); // after millions of calls
    EXPECT_EQ(DeepAckermann(2, 3), 9);
    EXPECT_EQ(DeepQ(10), 6);
}

} // namespace
