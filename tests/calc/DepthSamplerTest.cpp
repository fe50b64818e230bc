// SPDX-License-Identifier: MIT
// The depth seen from outside the recursion: measured frames, samples that
// reach the known deepest level of a recursion without ever passing it, and a
// sampler that leaves every other thread and the recursion's value alone.

#include "calc/DepthSampler.h"
#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"
#include "calc/DepthAnchor.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"
#include "calc/StackSize.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calc::CancelToken;
using calc::DepthSampler;
using calc::Integer;
using calc::Recursion;

// How many levels above the true depth a sample may tell in this build: none,
// but under ThreadSanitizer, whose runtime runs beneath the recursion's frames
// at any level (a memory access's slow path takes a kilobyte or two of stack
// more than the measured frames had), and whose deferred signal hands the
// handler the stack pointer of that moment: up to 4 KiB of levels more.
int RuntimeLevels(Recursion recursion) {
    if (!kUnderThreadSanitizer) return 0;
    return static_cast<int>(4096 / std::max(1L, calc::MeasureFrames(recursion).bytesPerLevel));
}

TEST(DepthSampler, MeasuresEachRecursionsFrameWithinTheStackBudget) {
    for (const Recursion recursion : {Recursion::kAckermann, Recursion::kHofstadterQ}) {
        SCOPED_TRACE(recursion == Recursion::kAckermann ? "Ackermann" : "Q");
        const calc::FrameShape shape = calc::MeasureFrames(recursion);
        EXPECT_GT(shape.bytesPerLevel, 0);
        // Sizing the calculation's stack relies on no level taking more.
        EXPECT_LE(shape.bytesPerLevel, static_cast<long>(calc::kBytesPerLevel));
        // The mark sits within a frame or two of the first level: a figure
        // far off says the painted stack was read wrongly.
        EXPECT_GT(shape.reachAtZero, -1024);
        EXPECT_LT(shape.reachAtZero, 1024);
    }
}

// A(1, 300) again and again: it nests exactly 302 levels deep (the count
// model says so), and a few hundredths of its time lie within three levels of
// that, so a thousand samples surely come that close.
TEST(DepthSampler, DeepestSampleOfAKnownRecursionIsItsDeepestLevelAndNeverMore) {
    constexpr Integer kM = 300;
    const int deepest = calc::CountAckermannCalls(1, kM).deepest;
    ASSERT_EQ(deepest, 302);

    std::vector<int> samples;
    {
        const DepthSampler sampler(Recursion::kAckermann, 1ms);
        ASSERT_TRUE(sampler.Available());
        std::atomic<bool> enough{false};
        calc::DeepCalculation running([&](const CancelToken& cancel) {
            Integer value = 0;
            while (!enough.load()) value = calc::Ackermann(1, kM, cancel);
            return value;
        });
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (sampler.Samples().size() < 1000 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        enough.store(true);
        EXPECT_EQ(running.Result(), kM + 2);
        samples = sampler.Samples();
    }
    ASSERT_GE(samples.size(), 1000u);
    const int seen = *std::max_element(samples.begin(), samples.end());
    EXPECT_LE(seen, deepest + RuntimeLevels(Recursion::kAckermann));
    EXPECT_GE(seen, deepest - 3);
    EXPECT_GE(*std::min_element(samples.begin(), samples.end()), 1);
}

// A long calculation of each recursion, Q on all its threads: no sample above
// what the whole calculation reaches, and the value as without sampling.
TEST(DepthSampler, SamplesOfLongCalculationsStayWithinTheirDeepestLevel) {
    struct Case {
        const char* name;
        Recursion recursion;
        calc::DeepCalculation::Work work;
        int deepest;
        Integer value;
    };
    const Case cases[] = {
        {"A(3, 9)", Recursion::kAckermann, [](const CancelToken& c) { return calc::Ackermann(3, 9, c); },
         calc::CountAckermannCalls(3, 9).deepest, 4093},
        {"Q(32)", Recursion::kHofstadterQ, [](const CancelToken& c) { return calc::HofstadterQ(32, c); },
         calc::CountHofstadterQCalls(32).deepest, 17},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        std::vector<int> samples;
        Integer value = 0;
        {
            const DepthSampler sampler(one.recursion, 1ms);
            // Repeated until it has been sampled a good many times, however
            // fast the machine.
            while (sampler.Samples().size() < 50) value = calc::RunDeep(one.work);
            samples = sampler.Samples();
        }
        EXPECT_EQ(value, one.value);
        EXPECT_LE(*std::max_element(samples.begin(), samples.end()), one.deepest + RuntimeLevels(one.recursion));
        EXPECT_GE(*std::min_element(samples.begin(), samples.end()), 1);
    }
}

// The recursion leaves by a jump at the nesting limit and at a cancel, past
// its mark's destructor: sampled all the while, it still ends with its error,
// and its thread, still alive after it, is left unmarked, so that no sampler
// sends it a signal any more.
TEST(DepthSampler, AnOverflowOrACancelWhileSampledEndsCleanAndLeavesNoMark) {
    struct Case {
        const char* name;
        Recursion recursion;
        std::function<Integer(const CancelToken&)> work;
        bool cancel;
    };
    const Case cases[] = {
        {"A(1, 100000) overflows", Recursion::kAckermann,
         [](const CancelToken& c) { return calc::Ackermann(1, 100'000, c); }, false},
        {"Q(100000) overflows", Recursion::kHofstadterQ,
         [](const CancelToken& c) { return calc::HofstadterQ(100'000, c); }, false},
        {"A(4, 1) cancelled", Recursion::kAckermann, [](const CancelToken& c) { return calc::Ackermann(4, 1, c); },
         true},
        {"Q(60) cancelled", Recursion::kHofstadterQ, [](const CancelToken& c) { return calc::HofstadterQ(60, c); },
         true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        std::atomic<bool> failed{false};
        std::atomic<bool> looked{false};
        auto sampler = std::make_unique<DepthSampler>(one.recursion, 1ms);
        calc::DeepCalculation running([&](const CancelToken& cancel) {
            try {
                one.work(cancel);
            } catch (const calc::EStackOverflow&) {
                failed = !one.cancel;
            } catch (const calc::ECancelled&) {
                failed = one.cancel;
            }
            while (!looked.load()) std::this_thread::sleep_for(1ms);
            return Integer{0};
        });
        if (one.cancel) {
            while (sampler->Samples().size() < 20) std::this_thread::sleep_for(5ms);
            running.Cancel();
        }
        while (!failed.load() && !running.WaitFor(1ms)) {}
        sampler.reset();
        EXPECT_EQ(calc::MarkedThreads(), 0);
        looked = true;
        running.Result();
        EXPECT_TRUE(failed.load());
    }
}

// A thread that waits on a condition while the sampler runs is neither woken
// for nothing nor sampled: only marked threads get the signal.
TEST(DepthSampler, LeavesUnmarkedThreadsAloneAndStopsWithNoCalculation) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int wakeUps = 0;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        while (!done) {
            changed.wait(lock);
            ++wakeUps;
        }
    });
    std::vector<int> samples;
    {
        const DepthSampler sampler(Recursion::kAckermann, 1ms);
        std::this_thread::sleep_for(100ms);
        samples = sampler.Samples();
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    waiter.join();
    EXPECT_EQ(wakeUps, 1);
    EXPECT_TRUE(samples.empty());
}

// A marked thread that has not answered its signal (blocked here, as it is
// for a thread kept from its core) is sent no other until it has: one waits
// for it, not one an interval.
TEST(DepthSampler, SendsAThreadThatHasNotAnsweredNoFurtherSignal) {
    if (calc::MeasureFrames(Recursion::kAckermann).bytesPerLevel <= 0) GTEST_SKIP() << "no sampling in this build";
    std::atomic<bool> marked{false};
    std::atomic<bool> stop{false};
    int queued = 0;
    std::thread silent([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGRTMIN + 7);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        {
            const calc::DepthAnchor anchor(1);
            marked = true;
            while (!stop) std::this_thread::sleep_for(1ms);
        }
        const timespec none{0, 0};
        while (sigtimedwait(&set, nullptr, &none) > 0) ++queued;
    });
    while (!marked) std::this_thread::sleep_for(1ms);
    {
        const DepthSampler sampler(Recursion::kAckermann, 1ms);
        std::this_thread::sleep_for(100ms);
    }
    stop = true;
    silent.join();
    EXPECT_EQ(queued, 1);
}

// Where no thread can be started (ulimit -u), the sampler throws nothing and
// takes no samples, and leaves the signal mask of the thread that made it as
// it was: the recursion still runs there. As a user that runs nothing else, the limit counts this process's
// threads alone.
TEST(DepthSampler, WithoutAThreadToSampleFromItTakesNoSamplesAndThrowsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to become a user of its own whose threads can be counted";
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own threads count against the limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        // Measured while threads can still be had.
        if (calc::MeasureFrames(Recursion::kAckermann).bytesPerLevel <= 0) return false;
        constexpr uid_t kLoneUser = 54'323;
        const rlimit limit{1, 1};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0 || setresgid(kLoneUser, kLoneUser, kLoneUser) != 0 ||
            setresuid(kLoneUser, kLoneUser, kLoneUser) != 0) {
            return false;
        }
        sigset_t before;
        sigset_t after;
        pthread_sigmask(SIG_SETMASK, nullptr, &before);
        const DepthSampler sampler(Recursion::kAckermann);
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        const CancelToken token;
        return !sampler.Available() && sampler.Samples().empty() && calc::Ackermann(2, 3, token) == 9 &&
               sigismember(&before, SIGRTMIN + 7) == sigismember(&after, SIGRTMIN + 7);
    };
    EXPECT_EXIT(std::_Exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
