// SPDX-License-Identifier: MIT
// Q on many threads: the same values and the same limits as the sequential
// recursion, with every task stopped when it ends, on workers that are kept
// from one calculation to the next, as many as the limits of the process
// leave room for.

#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"
#include "calc/StackSize.h"
#include "calc/ThreadRoom.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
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

// The threads of this process once no more than `expected` are left, or
// after `patience`: a thread that has just been joined can still be listed
// for a moment while the system ends it.
int ThreadsOnceSettled(int expected, std::chrono::milliseconds patience = std::chrono::seconds(1)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    int threads = ThreadsOfThisProcess();
    while (threads > expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        threads = ThreadsOfThisProcess();
    }
    return threads;
}

// The threads left once a calculation has ended, against the `before` it
// started with: the threads it started end in their own time, which under a
// sanitizer on a busy machine can take seconds.
int ThreadsLeftAfterwards(int before) { return ThreadsOnceSettled(before, std::chrono::seconds(5)); }

// The processor time all threads of this process have had, in clock ticks.
long long TicksOfThisProcess() {
    long long ticks = 0;
    if (std::FILE* stat = std::fopen("/proc/self/stat", "r")) {
        // utime and stime are fields 14 and 15, after the name in parentheses.
        char text[1024];
        const std::size_t length = std::fread(text, 1, sizeof text - 1, stat);
        text[length] = '\0';
        std::fclose(stat);
        const char* field = std::strrchr(text, ')');
        long long utime = 0;
        long long stime = 0;
        if (field != nullptr &&
            std::sscanf(field + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) == 2) {
            ticks = utime + stime;
        }
    }
    return ticks;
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
    const int before = ThreadsOnceSettled(1 + calc::HofstadterQWorkers());
    for (const Integer x : {60, kNestingLimit + 1}) {
        DeepCalculation calculation = Start(x);
        EXPECT_FALSE(calculation.WaitFor(200ms));
        const auto asked = std::chrono::steady_clock::now();
        calculation.Cancel();
        EXPECT_TRUE(calculation.WaitFor(5s));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_THROW(calculation.Result(), ECancelled) << "Q(" << x << ")";
        EXPECT_EQ(ThreadsLeftAfterwards(before), before) << "threads left after Q(" << x << ")";
    }
}

// That no thread and no memory stays behind over thousands of overflows is
// the overflow soak's (bench/SoakBench.cpp); one is enough to show a thread
// left over.
TEST_P(ParallelQ, AnOverflowLeavesNoThreadBehind) {
    // A first calculation lets the scheduler and a sanitizer start the
    // threads they keep.
    EXPECT_THROW(Q(100'000), EStackOverflow);
    const int threads = ThreadsOnceSettled(1 + calc::HofstadterQWorkers());
    EXPECT_THROW(Q(kNestingLimit + 2), EStackOverflow);
    EXPECT_EQ(ThreadsLeftAfterwards(threads), threads);
    EXPECT_EQ(Q(30), 16);
}

Integer QOnAllCores(Integer x) {
    return calc::RunDeep([=](const CancelToken& c) { return calc::HofstadterQ(x, c); });
}

int WorkersWanted() { return tbb::info::default_concurrency() - 1; }

TEST(KeptWorkers, LiveFromTheFirstCalculationOnAndSleepBetween) {
    EXPECT_EQ(QOnAllCores(30), 16);
    const int workers = calc::HofstadterQWorkers();
    EXPECT_GE(workers, 0);
    EXPECT_LE(workers, WorkersWanted());
    // This thread and the workers, and perhaps a sanitizer's own helper.
    const int kept = ThreadsOnceSettled(1 + workers);
    EXPECT_GE(kept, 1 + workers);
    EXPECT_LE(kept, 1 + workers + (kSanitized ? 1 : 0));
    for (const Integer x : {24, 27, 30, 25, 28, 31, 26, 29}) {
        EXPECT_EQ(QOnAllCores(x),
                  calc::RunDeep([=](const CancelToken& c) { return calc::SequentialHofstadterQ(x, c); }))
            << "Q(" << x << ")";
        EXPECT_EQ(ThreadsLeftAfterwards(kept), kept) << "threads after Q(" << x << ")";
    }
    EXPECT_EQ(calc::HofstadterQWorkers(), workers);
    // At rest the workers wait without spinning: the whole process takes no
    // processor time worth a tick or two over a second.
    std::this_thread::sleep_for(200ms);
    const long long before = TicksOfThisProcess();
    std::this_thread::sleep_for(1s);
    EXPECT_LE(TicksOfThisProcess() - before, 2);
}

TEST(KeptWorkers, EndWithTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // exit() runs the destructors of static objects: the kept workers end
    // there, and the process with them.
    EXPECT_EXIT(std::exit(QOnAllCores(30) == 16 && calc::HofstadterQWorkers() >= 0 ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

// The first calculation that forks starts the workers and waits for them to
// come; cancelled while it waits, for workers that the task scheduler has
// given to other work, it ends cancelled, and the workers it started serve
// the next calculation once they are free. In a process of its own, whose
// first forking Q this is.
TEST(KeptWorkers, ACancelWhileTheFirstCalculationWaitsForThemLeavesThemUsable) {
    if (WorkersWanted() < 1) GTEST_SKIP() << "no workers on one core";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        // Every worker the scheduler has is kept busy in an arena of this
        // test's until the cancelled calculation has ended.
        const int busy = WorkersWanted();
        tbb::task_arena others(busy + 1);
        std::atomic<int> started{0};
        std::atomic<int> ended{0};
        std::atomic<bool> release{false};
        for (int i = 0; i < busy; ++i) {
            others.enqueue([&] {
                started.fetch_add(1);
                while (!release.load()) std::this_thread::sleep_for(1ms);
                ended.fetch_add(1);
            });
        }
        while (started.load() < busy) std::this_thread::sleep_for(1ms);
        bool cancelled = false;
        {
            DeepCalculation first([](const CancelToken& c) { return calc::HofstadterQ(30, c); });
            std::this_thread::sleep_for(50ms);
            first.Cancel();
            try {
                first.Result();
            } catch (const ECancelled&) {
                cancelled = true;
            }
        }
        release.store(true);
        while (ended.load() < busy) std::this_thread::sleep_for(1ms);
        const int workers = calc::HofstadterQWorkers();
        const bool calculates = QOnAllCores(30) == 16 && QOnAllCores(31) == 20;
        if (!cancelled || !calculates || workers < 1) {
            std::fprintf(stderr, "cancelled %d, calculates %d, %d workers\n", cancelled, calculates, workers);
        }
        return cancelled && calculates && workers >= 1;
    };
    EXPECT_EXIT(std::_Exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// The resident bytes of every private writable mapping of this process that
// has no name and is exactly `bytes` long: the stacks of Q's workers and of a
// running calculation, the only mappings of that size.
std::vector<std::size_t> ResidentOfMappingsOf(std::size_t bytes) {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<std::size_t> resident;
    bool counted = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        int named = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &start, &end, permissions, &named) == 3) {
            counted = end - start == bytes && std::strcmp(permissions, "rw-p") == 0 &&
                      (named == 0 || line.find_first_not_of(' ', static_cast<std::size_t>(named)) == std::string::npos);
        } else if (counted && line.rfind("Rss:", 0) == 0) {
            resident.push_back(static_cast<std::size_t>(std::stoull(line.substr(4))) << 10);
            counted = false;
        }
    }
    return resident;
}

// How many of them hold at least `bytes` resident.
int MappingsHolding(std::size_t bytes) {
    int holding = 0;
    for (const std::size_t resident : ResidentOfMappingsOf(calc::kStackBytes)) holding += resident >= bytes ? 1 : 0;
    return holding;
}

// A worker that leaves a calculation gives back the stack it touched below
// where it stands: after a cancelled Q(limit + 1), whose second chains took
// the workers tens of thousands of levels down, 2.7 MB each optimised and
// more in a sanitizer's build, no stack of theirs holds 2 MiB any more (about
// 0.3 MiB stays optimised, 1 MiB under ThreadSanitizer).
TEST(KeptWorkers, GiveBackTheStackADeepCalculationTouched) {
    if (WorkersWanted() < 1) GTEST_SKIP() << "no workers on one core";
    constexpr std::size_t kDeep = 2 * calc::kMiB;
    EXPECT_EQ(QOnAllCores(30), 16);
    ASSERT_GE(calc::HofstadterQWorkers(), 1);
    {
        DeepCalculation deep([](const CancelToken& c) { return calc::HofstadterQ(kNestingLimit + 1, c); });
        // The calculation's own stack and at least one worker's, deep down.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (MappingsHolding(kDeep) < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(MappingsHolding(kDeep), 2) << "no worker went deep";
        deep.Cancel();
        EXPECT_THROW(deep.Result(), ECancelled);
    }
    // The workers leave in their own time once the work is gone.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (MappingsHolding(kDeep) > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    for (const std::size_t resident : ResidentOfMappingsOf(calc::kStackBytes)) EXPECT_LT(resident, kDeep);
}

// Runs `check` in a child process, after `limit` has set the limits there,
// and passes when it returns true. The sanitizers reserve terabytes of shadow
// memory up front and do not run under such limits.
void InChild(const std::function<bool()>& limit, const std::function<bool()>& check) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer build does not run under a memory limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(!limit() ? 2 : check() ? 0 : 1), testing::ExitedWithCode(0), "");
}

long long DataInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmData:", 0) == 0) return std::stoll(line.substr(7)) << 10;
    }
    return -1;
}

// Q(30) on the workers that fit, which the limit leaves room for `fit` of,
// besides the calculation thread's full stack, the room kept for others and
// the margin kept for everything else.
// The first calculation that forks starts the workers, from its own thread,
// as the window's calculations do.
bool QWithWorkersThatFit(int fit) {
    const bool first = QOnAllCores(20) == 12;
    const int workers = calc::HofstadterQWorkers();
    const int expected = std::min(fit, WorkersWanted());
    if (workers != expected) std::fprintf(stderr, "%d workers, expected %d\n", workers, expected);
    const bool second = QOnAllCores(30) == 16;
    return first && second && workers == expected && ThreadsOnceSettled(1 + workers) == 1 + workers;
}

TEST(KeptWorkers, AsManyAsTheDataLimitLeavesRoomFor) {
    constexpr std::size_t kMiB = calc::kMiB;
    // What a worker and the margin take under ulimit -d (ThreadRoom.cpp).
    constexpr std::size_t kWorker = calc::kStackBytes + 4 * kMiB;
    constexpr std::size_t kMargin = 32 * kMiB;
    for (const int fit : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "room for " << fit << " workers");
        InChild(
            [fit] {
                const long long inUse = DataInUse();
                if (inUse < 0) return false;
                // Half a worker more, for what the calculation itself maps.
                const auto limit =
                    static_cast<rlim_t>(static_cast<std::size_t>(inUse) + calc::kStackBytes + calc::kRoomKeptForOthers +
                                        kMargin + static_cast<std::size_t>(fit) * kWorker + kWorker / 2);
                const rlimit data{limit, limit};
                return setrlimit(RLIMIT_DATA, &data) == 0;
            },
            [fit] { return QWithWorkersThatFit(fit); });
    }
}

TEST(KeptWorkers, AsManyAsTheUsersThreadLimitLeavesRoomFor) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to become a user of its own whose threads can be counted";
    // As a user that runs nothing else, the limit counts this process's
    // threads alone: the first, the calculation's, the ones kept for others
    // while workers start, and two workers.
    constexpr int kWorkers = 2;
    InChild(
        [] {
            constexpr uid_t kLoneUser = 54'321;
            const rlim_t threads = 2 + calc::kThreadsKeptForOthers + kWorkers;
            const rlimit limit{threads, threads};
            return setrlimit(RLIMIT_NPROC, &limit) == 0 && setresgid(kLoneUser, kLoneUser, kLoneUser) == 0 &&
                   setresuid(kLoneUser, kLoneUser, kLoneUser) == 0;
        },
        [] { return QWithWorkersThatFit(kWorkers); });
}

} // namespace
