// SPDX-License-Identifier: MIT
// The calculation thread's stack: big enough for the nesting limit in every
// build, small enough to be had under a tight address-space limit, and a German
// message when not even the least of it can be had. And the count that runs
// before every calculation, which must raise, not end the program, when memory
// runs short.

#include "calc/Ackermann.h"
#include "calc/CallCount.h"
#include "calc/CallTrace.h"
#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"
#include "calc/StackSize.h"
#include "calc/ThreadRoom.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calc::CancelToken;
using calc::Integer;
using calc::kNestingLimit;

// Runs `recursion` on a thread whose stack is a fresh mapping, and returns how
// many bytes of it were touched: the pages the kernel had to provide.
std::size_t StackTouchedBy(const std::function<void(const CancelToken&)>& recursion, bool cancelAfterDescent) {
    constexpr std::size_t kMapped = std::size_t{256} << 20;
    void* const base =
        mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return 0;

    struct Job {
        const std::function<void(const CancelToken&)>* recursion;
        CancelToken cancel;
    } job{&recursion, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, base, kMapped);
    pthread_t thread;
    const int status = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto* running = static_cast<Job*>(raw);
            try {
                (*running->recursion)(running->cancel);
            } catch (const base::Exception&) {}
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (status != 0) return 0;
    if (cancelAfterDescent) {
        std::this_thread::sleep_for(300ms);
        job.cancel.Request();
    }
    pthread_join(thread, nullptr);

    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(kMapped / static_cast<std::size_t>(page));
    mincore(base, kMapped, resident.data());
    std::size_t lowest = 0;
    while (lowest < resident.size() && (resident[lowest] & 1) == 0) ++lowest;
    munmap(base, kMapped);
    return kMapped - lowest * static_cast<std::size_t>(page);
}

TEST(StackSize, EveryLevelFitsTheBudgetOfThisBuild) {
    struct Case {
        const char* name;
        std::function<void(const CancelToken&)> recursion;
        bool cancelAfterDescent;
    };
    const std::vector<Case> cases = {
        // A(1, m) nests m + 2 levels and completes.
        {"A(1, limit - 2)", [](const CancelToken& c) { calc::Ackermann(1, kNestingLimit - 2, c); }, false},
        // Q(limit + 1) reaches the limit on its first descent, then works on.
        {"Q(limit + 1)", [](const CancelToken& c) { calc::SequentialHofstadterQ(kNestingLimit + 1, c); }, true},
        // The recording recursion: both reach the limit within the bound.
        {"trace of A(1, limit - 2)", [](const CancelToken& c) { calc::TraceAckermann(1, kNestingLimit - 2, c); },
         false},
        {"trace of Q(limit + 1)", [](const CancelToken& c) { calc::TraceHofstadterQ(kNestingLimit + 1, c); }, false},
    };
    for (const auto& [name, recursion, cancelAfterDescent] : cases) {
        SCOPED_TRACE(name);
        const std::size_t touched = StackTouchedBy(recursion, cancelAfterDescent);
        ASSERT_GT(touched, 0u);
        const double perLevel = static_cast<double>(touched) / kNestingLimit;
        std::printf("%s: %zu bytes of stack, %.1f per level (budget %zu)\n", name, touched, perLevel,
                    calc::kBytesPerLevel);
        EXPECT_LE(touched, kNestingLimit * calc::kBytesPerLevel);
        EXPECT_GE(calc::kLeastStackBytes, touched * 3 / 2);
    }
}

TEST(StackSize, SmallerSizesEndAtTheLeast) {
    std::vector<std::size_t> tried;
    for (std::size_t bytes = calc::kStackBytes; bytes != 0; bytes = calc::SmallerStack(bytes)) tried.push_back(bytes);
    ASSERT_GE(tried.size(), 2u);
    EXPECT_EQ(tried.front(), calc::kStackBytes);
    EXPECT_EQ(tried.back(), calc::kLeastStackBytes);
    for (std::size_t i = 1; i < tried.size(); ++i) EXPECT_LT(tried[i], tried[i - 1]);
}

std::size_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs `check` in a child process whose address space may grow by at most
// `room` bytes (or is capped at `cap` bytes when given), and passes when it
// returns true. The sanitizers reserve terabytes of shadow memory up front and
// do not run under such a limit.
[[noreturn]] void LimitAndCheck(std::size_t room, std::size_t cap, const std::function<bool()>& check) {
    const std::size_t limit = cap != 0 ? cap : AddressSpaceInUse() + room;
    const rlimit address{limit, limit};
    if (setrlimit(RLIMIT_AS, &address) != 0) std::_Exit(2);
    std::_Exit(check() ? 0 : 1);
}

void UnderAddressLimit(std::size_t room, std::size_t cap, const std::function<bool()>& check) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer build does not run under an address-space limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LimitAndCheck(room, cap, check), testing::ExitedWithCode(0), "");
}

TEST(StackSize, FallsBackToTheLeastWhenAddressSpaceIsShort) {
    UnderAddressLimit(calc::kLeastStackBytes + calc::kRoomKeptForOthers + calc::kMiB, 0, [] {
        calc::DeepCalculation calculation([](const CancelToken& c) { return calc::Ackermann(2, 3, c); });
        const bool least = calculation.StackBytes() == calc::kLeastStackBytes;
        if (!least) std::fprintf(stderr, "stack of %zu bytes\n", calculation.StackBytes());
        return least && calculation.Result() == 9;
    });
}

TEST(StackSize, SaysInGermanWhenNoStackCanBeHad) {
    UnderAddressLimit(calc::kMiB, 0, [] {
        try {
            calc::RunDeep([](const CancelToken& c) { return calc::Ackermann(2, 3, c); });
        } catch (const calc::ECalculationNotStarted& error) {
            return error.Message() == "Die Berechnung kann nicht starten: zu wenig Speicher für ihren Stapel";
        }
        return false;
    });
}

// Under ulimit -u a calculation that cannot start its thread and leave the
// threads kept for others says so, and waits for nothing; one more thread
// allowed, and it calculates. As a user that runs nothing else, the limit
// counts this process's threads alone.
TEST(StackSize, SaysInGermanWhenNoThreadCanBeStarted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to become a user of its own whose threads can be counted";
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own threads count against the limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr rlim_t kJustEnough = 2 + calc::kThreadsKeptForOthers;
    for (const rlim_t threads : {rlim_t{1}, kJustEnough - 1, kJustEnough}) {
        SCOPED_TRACE(testing::Message() << "ulimit -u " << threads);
        const auto check = [threads] {
            constexpr uid_t kLoneUser = 54'322;
            const rlimit limit{threads, threads};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0 || setresgid(kLoneUser, kLoneUser, kLoneUser) != 0 ||
                setresuid(kLoneUser, kLoneUser, kLoneUser) != 0) {
                return false;
            }
            try {
                return calc::RunDeep([](const CancelToken& c) { return calc::Ackermann(2, 3, c); }) == 9 &&
                       threads == kJustEnough;
            } catch (const calc::ECalculationNotStarted& error) {
                // The limit is named for what it is: threads, not memory.
                return threads < kJustEnough && error.Message() ==
                                                    "Die Berechnung kann nicht starten: Die Grenze der Prozesse dieses "
                                                    "Benutzers (ulimit -u) lässt keinen Thread mehr für sie zu";
            }
        };
        EXPECT_EXIT(std::_Exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
    }
}

int ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

long long TasksOfTheSystem() {
    std::ifstream loadavg("/proc/loadavg");
    std::string text;
    std::getline(loadavg, text);
    const auto slash = text.find('/');
    return slash == std::string::npos ? -1 : std::stoll(text.substr(slash + 1));
}

// The threads kept for others are started, and held while the room is, only
// where ulimit -u is close to what the whole system runs: far from it a
// calculation's start starts none. Either way the room counts as held.
TEST(RoomKeptForOthers, StartsItsThreadsOnlyNearTheThreadLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rlimit hard{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &hard), 0);
    const long long tasks = TasksOfTheSystem();
    ASSERT_GT(tasks, 0);
    // Far: the hard limit, where it leaves thousands of threads over, or a
    // million more than the system runs where there is none.
    const rlim_t far = hard.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(tasks) + 1'000'000 : hard.rlim_max;
    if (far < static_cast<rlim_t>(tasks) + 10'000) GTEST_SKIP() << "the hard limit on threads is itself close";
    struct Case {
        const char* name;
        rlim_t limit;
        int started;
    };
    const Case cases[] = {
        {"a hundred threads over all the system's tasks", static_cast<rlim_t>(tasks) + 100,
         static_cast<int>(calc::kThreadsKeptForOthers)},
        {"far over them", far, 0},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const auto check = [&one, &hard] {
            const rlimit limit{one.limit, hard.rlim_max};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0) return false;
            // A first thread lets a sanitizer start the helper thread it keeps.
            std::thread([] {}).join();
            const int before = ThreadsOfThisProcess();
            const calc::RoomKeptForOthers kept(1);
            const int started = ThreadsOfThisProcess() - before;
            if (started != one.started) std::fprintf(stderr, "%d threads started\n", started);
            return kept.Held() && started == one.started;
        };
        EXPECT_EXIT(std::_Exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
    }
}

// Whether a calculation starts, and on how much stack, never gets worse with
// more room: from less than the least stack with the room kept for others up
// to more than the full stack, megabyte by megabyte, each calculation after
// the one before has ended.
TEST(StackSize, MoreAddressSpaceNeverStartsLess) {
    UnderAddressLimit(calc::kRoomKeptForOthers + calc::kStackBytes + 4 * calc::kMiB, 0, [] {
        rlimit hard{};
        if (getrlimit(RLIMIT_AS, &hard) != 0) return false;
        const std::size_t base = AddressSpaceInUse();
        const std::size_t most = hard.rlim_max;
        std::size_t before = 0;
        bool ok = true;
        for (std::size_t limit = base + calc::kMiB; limit <= most; limit += calc::kMiB) {
            const rlimit soft{limit, most};
            if (setrlimit(RLIMIT_AS, &soft) != 0) return false;
            std::size_t stack = 0;
            try {
                calc::DeepCalculation calculation([](const CancelToken& c) { return calc::Ackermann(2, 3, c); });
                stack = calculation.StackBytes();
                if (calculation.Result() != 9) ok = false;
            } catch (const calc::ECalculationNotStarted&) {}
            if (stack < before) {
                std::fprintf(stderr, "%zu MiB beyond the start: stack of %zu bytes after %zu\n",
                             (limit - base) / calc::kMiB, stack, before);
                ok = false;
            }
            before = stack;
        }
        // The largest room gives the full stack.
        return ok && before == calc::kStackBytes;
    });
}

// ulimit -v 400000 leaves the window, which holds about 250 MB of address
// space at rest, some 150 MB for its calculations: the same room here.
TEST(StackSize, CalculatesAndOverflowsInTheRoomThatUlimit400MBLeavesTheWindow) {
    constexpr std::size_t kWindowAtRest = std::size_t{256} << 20;
    UnderAddressLimit(std::size_t{400'000} * 1024 - kWindowAtRest, 0, [] {
        const Integer a = calc::RunDeep([](const CancelToken& c) { return calc::Ackermann(2, 3, c); });
        try {
            calc::RunDeep([](const CancelToken& c) { return calc::HofstadterQ(100'000, c); });
        } catch (const calc::EStackOverflow&) {
            return a == 9;
        }
        return false;
    });
}

// Out of memory in the count of Q reaches the handler as std::bad_alloc, which
// the error box reports, and the table answers as before.
TEST(CountOfQ, RaisesWhenItsTableCannotGrowAndKeepsWhatItHeld) {
    UnderAddressLimit(4 * calc::kMiB, 0, [] {
        const calc::CallCount before = calc::CountHofstadterQCalls(1000);
        try {
            // A table of a million rows takes some 40 MB.
            calc::CountHofstadterQCalls(calc::kMaxCountedNestingLimit + 1, calc::kMaxCountedNestingLimit);
            return false;
        } catch (const std::bad_alloc&) {}
        return calc::CountHofstadterQCalls(1000) == before &&
               calc::CountHofstadterQCalls(40).calls.exact == 1'137'454'741u;
    });
}

} // namespace
