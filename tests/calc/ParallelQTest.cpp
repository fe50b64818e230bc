// Q on many threads: the same values and the same limits as the sequential
// recursion, with every task stopped and every worker gone when it ends.

#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>

#include <chrono>
#include <dirent.h>
#include <limits>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calc::CancelToken;
using calc::DeepCalculation;
using calc::ECancelled;
using calc::EStackOverflow;
using calc::Integer;
using calc::kNestingLimit;

int ThreadsOfThisProcess() {
    int threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') ++threads;
        }
        closedir(tasks);
    }
    return threads;
}

// Runs each case with all the cores and with a single thread.
class ParallelQ : public testing::TestWithParam<int> {
protected:
    int Threads() const { return GetParam() == 0 ? tbb::info::default_concurrency() : GetParam(); }

    Integer Q(Integer x) const {
        const int threads = Threads();
        return calc::RunDeep([=](const CancelToken& c) { return calc::HofstadterQ(x, c, threads); });
    }

    DeepCalculation Start(Integer x) const {
        const int threads = Threads();
        return DeepCalculation([=](const CancelToken& c) { return calc::HofstadterQ(x, c, threads); });
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, ParallelQ, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& threads) { return threads.param == 0 ? "All" : "One"; });

TEST_P(ParallelQ, ValuesOfOeisA005185) {
    // Q(1) to Q(34), from the sequence's entry; the ones from 24 on fork.
    const std::vector<Integer> oeis = {1,  1,  2,  3,  3,  4,  5,  5,  6,  6,  6,  8,  8,  8,  10, 9,  10,
                                       11, 11, 12, 12, 12, 12, 16, 14, 14, 16, 16, 16, 16, 20, 17, 17, 20};
    for (Integer x = 1; x <= static_cast<Integer>(oeis.size()); ++x) {
        EXPECT_EQ(Q(x), oeis[static_cast<std::size_t>(x - 1)]) << "Q(" << x << ")";
    }
    for (const Integer x : {0, -7, std::numeric_limits<Integer>::min()}) EXPECT_EQ(Q(x), 1) << "Q(" << x << ")";
}

TEST_P(ParallelQ, SameAsTheSequentialRecursion) {
    for (const Integer x : {24, 27, 31}) {
        const Integer sequential =
            calc::RunDeep([=](const CancelToken& c) { return calc::SequentialHofstadterQ(x, c); });
        EXPECT_EQ(Q(x), sequential) << "Q(" << x << ")";
    }
}

TEST_P(ParallelQ, NestingLimitCountsAbsoluteLevels) {
    // The first descent nests x - 1 levels: beyond the limit it fails at once,
    // while the other workers are busy in chains that would run for ages.
    for (const Integer x : {kNestingLimit + 2, 100'000, std::numeric_limits<Integer>::max()}) {
        EXPECT_THROW(Q(x), EStackOverflow) << "Q(" << x << ")";
    }
    // Q(limit + 1) reaches exactly the limit and works on.
    DeepCalculation inside = Start(kNestingLimit + 1);
    EXPECT_FALSE(inside.WaitFor(300ms));
    inside.Cancel();
    EXPECT_TRUE(inside.WaitFor(5s));
    EXPECT_THROW(inside.Result(), ECancelled);
}

TEST_P(ParallelQ, CancelStopsEveryTask) {
    // A first calculation lets a sanitizer start the helper thread it keeps.
    EXPECT_EQ(Q(30), 16);
    const int before = ThreadsOfThisProcess();
    for (const Integer x : {60, kNestingLimit + 1}) {
        DeepCalculation calculation = Start(x);
        EXPECT_FALSE(calculation.WaitFor(200ms));
        const auto asked = std::chrono::steady_clock::now();
        calculation.Cancel();
        EXPECT_TRUE(calculation.WaitFor(5s));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_THROW(calculation.Result(), ECancelled) << "Q(" << x << ")";
        EXPECT_EQ(ThreadsOfThisProcess(), before) << "threads left after Q(" << x << ")";
    }
}

// That no thread and no memory stays behind over thousands of overflows is
// the overflow soak's (bench/SoakBench.cpp); one is enough to show a thread
// left over.
TEST_P(ParallelQ, AnOverflowLeavesNoThreadBehind) {
    // A first calculation lets the scheduler and a sanitizer start the
    // threads they keep.
    EXPECT_THROW(Q(100'000), EStackOverflow);
    const int threads = ThreadsOfThisProcess();
    EXPECT_THROW(Q(kNestingLimit + 2), EStackOverflow);
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
    EXPECT_EQ(Q(30), 16);
}

} // namespace
