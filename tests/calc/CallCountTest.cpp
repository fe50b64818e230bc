// SPDX-License-Identifier: MIT
#include "calc/CallCount.h"

#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using calc::AckermannCallsAtProgressCall;
using calc::CallCount;
using calc::CountAckermannCalls;
using calc::CountHofstadterQCalls;
using calc::HofstadterQCallsAtProgressCall;
using calc::Integer;
using calc::kNestingLimit;
using calc::kQProgressArgument;

constexpr Integer kMin = std::numeric_limits<Integer>::min();
constexpr Integer kMax = std::numeric_limits<Integer>::max();

// The plain recursion with a counter in every call: what the model must agree
// with. It fails the way the program's recursion does, in a call at the limit
// that would make calls, before it makes them.
class CountedRun {
public:
    explicit CountedRun(int limit) : limit_(limit) {}

    static CountedRun Ackermann(Integer n, Integer m, int limit) {
        CountedRun run(limit);
        run.Complete([&] { return run.A(n, m, 1); });
        return run;
    }

    static CountedRun Q(Integer x, int limit) {
        CountedRun run(limit);
        run.Complete([&] { return run.HofstadterQ(x, 1); });
        return run;
    }

    // The model's view of this run.
    void ExpectModel(const CallCount& model) const {
        EXPECT_EQ(model.overflows, overflowed_);
        EXPECT_EQ(model.deepest, deepest_);
        EXPECT_TRUE(model.calls.fits);
        EXPECT_EQ(model.calls.exact, calls_);
        EXPECT_EQ(model.progressCalls.exact, progress_);
        EXPECT_DOUBLE_EQ(model.calls.log10, std::log10(static_cast<double>(calls_)));
    }

    // Where each progress call came: the calls made up to and including it.
    const std::vector<std::uint64_t>& ProgressAt() const { return progressAt_; }
    std::uint64_t Calls() const { return calls_; }

private:
    struct TooDeep {};

    template <class Body>
    void Complete(Body body) {
        try {
            body();
        } catch (const TooDeep&) {
            overflowed_ = true;
        }
    }

    void Enter(int level) {
        ++calls_;
        if (level > deepest_) deepest_ = level;
    }

    void Progress() {
        ++progress_;
        progressAt_.push_back(calls_);
    }

    Integer A(Integer n, Integer m, int level) {
        Enter(level);
        if (n == 0) return calc::WrapAdd(m, 1);
        if (level >= limit_) throw TooDeep{};
        if (m == 0) {
            Progress();
            return A(calc::WrapSub(n, 1), 1, level + 1);
        }
        const Integer inner = A(n, calc::WrapSub(m, 1), level + 1);
        return A(calc::WrapSub(n, 1), inner, level + 1);
    }

    Integer HofstadterQ(Integer x, int level) {
        Enter(level);
        if (x < 3) return 1;
        if (level >= limit_) throw TooDeep{};
        if (x == kQProgressArgument) Progress();
        const Integer a = HofstadterQ(calc::WrapSub(x, 1), level + 1);
        const Integer s = HofstadterQ(calc::WrapSub(x, a), level + 1);
        const Integer b = HofstadterQ(calc::WrapSub(x, 2), level + 1);
        return calc::WrapAdd(s, HofstadterQ(calc::WrapSub(x, b), level + 1));
    }

    int limit_;
    std::uint64_t calls_ = 0;
    std::uint64_t progress_ = 0;
    int deepest_ = 0;
    bool overflowed_ = false;
    std::vector<std::uint64_t> progressAt_;
};

// Every progress call's place in the run, as the model finds it from the count.
void ExpectProgressPlaces(const CountedRun& run, Integer n, Integer m, int limit) {
    const auto& at = run.ProgressAt();
    EXPECT_EQ(AckermannCallsAtProgressCall(n, m, 0, limit), 0u);
    const std::size_t stride = at.size() > 200 ? 7 : 1;
    for (std::size_t r = 1; r <= at.size(); r += (r < 100 || r + stride > at.size()) ? 1 : stride) {
        ASSERT_EQ(AckermannCallsAtProgressCall(n, m, r, limit), at[r - 1]) << "progress call " << r;
    }
    EXPECT_EQ(AckermannCallsAtProgressCall(n, m, at.size() + 1, limit), run.Calls());
}

// Small limits put every kind of failure within reach of a counted run: on the
// first way down, in a later subcalculation, inside the subcalculation of a
// subcalculation. The largest lets everything with n <= 3, m <= 8 complete.
const std::vector<int> kLimits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 20, 29, 64, 300, 4096};

TEST(CallCount, AckermannAgreesWithCountedRuns) {
    std::vector<std::pair<Integer, Integer>> cases;
    for (Integer n = -2; n <= 3; ++n) {
        for (Integer m = -2; m <= 8; ++m) cases.emplace_back(n, m);
    }
    const std::vector<std::pair<Integer, Integer>> extremes = {
        {0, kMax}, {0, kMin}, {1, kMax}, {1, kMin}, {kMax, 0}, {kMax, kMax}, {kMin, 0}, {kMin, kMin}, {3, kMax},
    };
    cases.insert(cases.end(), extremes.begin(), extremes.end());
    for (const int limit : kLimits) {
        for (const auto& [n, m] : cases) {
            SCOPED_TRACE(testing::Message() << "A(" << n << ", " << m << ") with limit " << limit);
            const CountedRun run = CountedRun::Ackermann(n, m, limit);
            run.ExpectModel(CountAckermannCalls(n, m, limit));
            ExpectProgressPlaces(run, n, m, limit);
        }
    }
}

TEST(CallCount, AckermannFromFourOnAgreesWithCountedRuns) {
    // Up to the limit of 300 the failures lie inside A(3, 13) and A(3, 65533),
    // so the runs stay short; A(4, 0) completes from a limit of 16.
    const std::vector<std::pair<Integer, Integer>> cases = {
        {4, -1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1}, {6, 0}, {6, 1}, {7, 2}, {9, 0},
    };
    for (const int limit : kLimits) {
        if (limit > 300) continue;
        for (const auto& [n, m] : cases) {
            SCOPED_TRACE(testing::Message() << "A(" << n << ", " << m << ") with limit " << limit);
            const CountedRun run = CountedRun::Ackermann(n, m, limit);
            run.ExpectModel(CountAckermannCalls(n, m, limit));
            ExpectProgressPlaces(run, n, m, limit);
        }
    }
    // Far from the failure on its first way down.
    for (const int limit : {40, 55}) {
        SCOPED_TRACE(testing::Message() << "A(20, 0) with limit " << limit);
        const CountedRun run = CountedRun::Ackermann(20, 0, limit);
        run.ExpectModel(CountAckermannCalls(20, 0, limit));
        ExpectProgressPlaces(run, 20, 0, limit);
    }
}

TEST(CallCount, HofstadterQAgreesWithCountedRuns) {
    for (Integer x = -5; x <= 30; ++x) {
        SCOPED_TRACE(testing::Message() << "Q(" << x << ")");
        CountedRun::Q(x, kNestingLimit).ExpectModel(CountHofstadterQCalls(x));
    }
    for (const int limit : kLimits) {
        for (const Integer x : {-5, 0, 2, 3, 4, 5, 8, 13, 15, 16, 17, 19, 20, 21, 22, 23, 24, kMax, kMin}) {
            if (limit > 29 && x > 0 && x < 24) continue; // as above, the same runs
            SCOPED_TRACE(testing::Message() << "Q(" << x << ") with limit " << limit);
            CountedRun::Q(x, limit).ExpectModel(CountHofstadterQCalls(x, limit));
        }
    }
}

struct Threshold {
    const char* what;
    CallCount count;
    bool overflows;
    int deepest;
};

TEST(CallCount, ThresholdsOfTheProgramsLimit) {
    static_assert(kNestingLimit == 87'000);
    const std::vector<Threshold> cases = {
        {"A(1, 86998)", CountAckermannCalls(1, 86'998), false, 87'000},
        {"A(1, 86999)", CountAckermannCalls(1, 86'999), true, 87'000},
        {"A(2, 43498)", CountAckermannCalls(2, 43'498), false, 87'000},
        {"A(2, 43499)", CountAckermannCalls(2, 43'499), true, 87'000},
        {"A(3, 13)", CountAckermannCalls(3, 13), false, 65'535},
        {"A(3, 14)", CountAckermannCalls(3, 14), true, 87'000},
        {"A(4, 1)", CountAckermannCalls(4, 1), false, 65'536},
        {"A(4, 2)", CountAckermannCalls(4, 2), true, 87'000},
        {"A(5, 0)", CountAckermannCalls(5, 0), false, 65'537},
        {"A(5, 1)", CountAckermannCalls(5, 1), true, 87'000},
        {"A(6, 0)", CountAckermannCalls(6, 0), true, 87'000},
        {"A(43497, 0)", CountAckermannCalls(43'497, 0), true, 87'000},
        {"Q(87001)", CountHofstadterQCalls(87'001), false, 87'000},
        {"Q(87002)", CountHofstadterQCalls(87'002), true, 87'000},
    };
    for (const auto& [what, count, overflows, deepest] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(count.overflows, overflows);
        EXPECT_EQ(count.deepest, deepest);
    }
    // A(1, m) and Q(x) fail on their first way down, after one call per level.
    EXPECT_EQ(CountAckermannCalls(1, 86'999).calls.exact, 87'000u);
    EXPECT_EQ(CountHofstadterQCalls(87'002).calls.exact, 87'000u);
    EXPECT_EQ(CountHofstadterQCalls(kMax).calls.exact, 87'000u);
}

TEST(CallCount, LimitsOutsideTheRangeCountAsItsBounds) {
    constexpr int kLargest = calc::kMaxCountedNestingLimit;
    EXPECT_EQ(CountAckermannCalls(2, 3, 0), CountAckermannCalls(2, 3, 1));
    EXPECT_EQ(CountAckermannCalls(2, 3, kMin), CountAckermannCalls(2, 3, 1));
    EXPECT_EQ(CountAckermannCalls(1, kLargest - 2, kMax), CountAckermannCalls(1, kLargest - 2, kLargest));
    EXPECT_FALSE(CountAckermannCalls(1, kLargest - 2, kMax).overflows);
    EXPECT_EQ(CountHofstadterQCalls(kLargest + 2, kMax), CountHofstadterQCalls(kLargest + 2, kLargest));
    EXPECT_TRUE(CountHofstadterQCalls(kLargest + 2, kMax).overflows);
}

struct Figure {
    const char* what;
    CallCount count;
    std::uint64_t calls;
    int deepest;
};

// Counted once by the plain recursion; A(4, 1) and Q(50) take seconds to minutes.
TEST(CallCount, FiguresOfLongCalculations) {
    const std::vector<Figure> figures = {
        {"A(3, 10)", CountAckermannCalls(3, 10), 44'698'325, 8'191},
        {"A(3, 13)", CountAckermannCalls(3, 13), 2'862'983'902, 65'535},
        {"A(4, 1)", CountAckermannCalls(4, 1), 2'862'984'010, 65'536},
        {"Q(10)", CountHofstadterQCalls(10), 481, 9},
        {"Q(20)", CountHofstadterQCalls(20), 73'429, 19},
        {"Q(30)", CountHofstadterQCalls(30), 9'229'053, 29},
        {"Q(40)", CountHofstadterQCalls(40), 1'137'454'741, 39},
        {"Q(50)", CountHofstadterQCalls(50), 139'921'973'849, 49},
    };
    for (const auto& [what, count, calls, deepest] : figures) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(count.overflows);
        EXPECT_TRUE(count.calls.fits);
        EXPECT_EQ(count.calls.exact, calls);
        EXPECT_EQ(count.deepest, deepest);
    }
    EXPECT_EQ(CountAckermannCalls(3, 10).progressCalls.exact, 8'178u);
    EXPECT_EQ(CountAckermannCalls(4, 1).progressCalls.exact, 65'531u);
    EXPECT_EQ(CountHofstadterQCalls(40).progressCalls.exact, 75'155u);

    const CallCount q100 = CountHofstadterQCalls(100);
    EXPECT_FALSE(q100.calls.fits);
    EXPECT_GT(q100.calls.log10, 20);
}

// Past 64 bits the count goes on as a logarithm that continues the exact
// values smoothly: K(x) grows by close to the golden ratio per step.
TEST(CallCount, HofstadterQSaturatesCleanly) {
    Integer firstTooLarge = 0;
    for (Integer x = 3; x < 200 && firstTooLarge == 0; ++x) {
        if (!CountHofstadterQCalls(x).calls.fits) firstTooLarge = x;
    }
    ASSERT_GT(firstTooLarge, 50);
    const CallCount last = CountHofstadterQCalls(firstTooLarge - 1);
    const CallCount first = CountHofstadterQCalls(firstTooLarge);
    EXPECT_LT(last.calls.exact, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(first.calls.exact, std::numeric_limits<std::uint64_t>::max());
    EXPECT_GT(first.calls.log10, std::log10(18446744073709551615.0) - 1e-12);
    const double golden = std::log10((1 + std::sqrt(5.0)) / 2);
    for (const Integer x : {firstTooLarge - 1, firstTooLarge, 1000, 50'000, 86'999}) {
        SCOPED_TRACE(testing::Message() << "Q(" << x << ")");
        const double step = CountHofstadterQCalls(x + 1).calls.log10 - CountHofstadterQCalls(x).calls.log10;
        EXPECT_NEAR(step, golden, 0.02);
    }
    // Far beyond any floating-point type, and still finite.
    const CallCount deepest = CountHofstadterQCalls(87'001);
    EXPECT_TRUE(std::isfinite(deepest.calls.log10));
    EXPECT_GT(deepest.calls.log10, 10'000);
    EXPECT_FALSE(deepest.progressCalls.fits);
}

// Q's progress calls lie evenly over a long run, so their share tells the
// share of calls done: at every progress call of Q(30) within 0.4 % of all.
TEST(CallCount, HofstadterQCallsDoneFollowFromTheShareOfProgressCalls) {
    const CountedRun run = CountedRun::Q(30, kNestingLimit);
    const CallCount q30 = CountHofstadterQCalls(30);
    const auto total = static_cast<double>(q30.calls.exact);
    const auto& at = run.ProgressAt();
    ASSERT_EQ(at.size(), q30.progressCalls.exact);
    for (std::size_t r = 1; r <= at.size(); ++r) {
        const auto done = static_cast<double>(HofstadterQCallsAtProgressCall(q30, r));
        ASSERT_NEAR(done / total, static_cast<double>(at[r - 1]) / total, 0.004) << "progress call " << r;
    }

    EXPECT_EQ(HofstadterQCallsAtProgressCall(q30, 0), 0u);
    // All the progress calls of Q(40) are its 1,137,454,741 calls, to rounding.
    const CallCount q40 = CountHofstadterQCalls(40);
    EXPECT_NEAR(static_cast<double>(HofstadterQCallsAtProgressCall(q40, 75'155)), 1'137'454'741.0, 10.0);
    // A run that overflows on its way down makes none.
    EXPECT_EQ(HofstadterQCallsAtProgressCall(CountHofstadterQCalls(kMax), 1), 0u);
    // Past 64 bits the figure stays at the largest.
    const CallCount q2000 = CountHofstadterQCalls(2000);
    EXPECT_EQ(HofstadterQCallsAtProgressCall(q2000, std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_LT(HofstadterQCallsAtProgressCall(q2000, 1), std::numeric_limits<std::uint64_t>::max());
}

// The real recursion, on one thread or on all, counts exactly the progress
// calls the model expects of it, up to the failure where there is one.
TEST(CallCount, TheRecursionMakesTheProgressCallsTheModelCounts) {
    struct Case {
        const char* what;
        calc::DeepCalculation::Work work;
        CallCount model;
    };
    const auto ackermann = [](Integer n, Integer m) {
        return Case{"A", [n, m](const calc::CancelToken& c) { return calc::Ackermann(n, m, c); },
                    CountAckermannCalls(n, m)};
    };
    const auto q = [](Integer x, int threads) {
        return Case{"Q", [x, threads](const calc::CancelToken& c) { return calc::HofstadterQ(x, c, threads); },
                    CountHofstadterQCalls(x)};
    };
    const std::vector<Case> cases = {
        ackermann(2, 3),
        ackermann(3, 5),
        ackermann(3, 10),
        ackermann(4, 0),
        ackermann(-1, 5),
        ackermann(1, 86'999),
        ackermann(1, -1),
        q(16, 1),
        q(25, 1),
        q(30, 1),
        q(30, 64),
        // A failure on many threads stops tasks that have counted calls of
        // their own meanwhile; on one thread it is as the model says.
        q(87'002, 1),
    };
    for (const auto& [what, work, model] : cases) {
        SCOPED_TRACE(testing::Message() << what << ": " << model.calls.exact << " calls");
        ASSERT_TRUE(model.progressCalls.fits);
        calc::DeepCalculation run(work);
        if (model.overflows) {
            EXPECT_THROW(run.Result(), calc::EStackOverflow);
        } else {
            run.Result();
        }
        EXPECT_EQ(run.ProgressCalls(), model.progressCalls.exact);
    }
}

} // namespace
