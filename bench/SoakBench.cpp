// SPDX-License-Identifier: MIT
// Thousands of calculations in one process that all end in EStackOverflow, the
// way a user who keeps asking for too much would meet them. Every one starts a
// calculation thread with its deep stack, escapes from deep inside the
// recursion and hands an error object across threads; none of that may leave
// memory behind. Resident memory is read once a warm-up has settled the
// allocator, halfway and at the end; the run fails if it grew by half a MiB
// or more over the second half (1 MiB over all the runs at that pace), or if
// the process has more threads than after the warm-up. The second half is
// what tells a leak, which grows with every run, from memory a worker takes
// once, the first time it has a part in a calculation: on a loaded machine
// some workers first take part well after the warm-up.
//
// Usage: overflow_soak [runs]   (default 5000, about 50 s on one core)

#include "calc/Ackermann.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using calc::Integer;

struct Case {
    const char* name;
    // True when the recursion works for a while, climbing up and down the
    // stack, before it first nests too deep; false when it goes straight down.
    bool afterWork;
    calc::DeepCalculation::Work work;
};

// A(2, m) nests 2m + 4 levels, but only at its very end: it first goes m levels
// down and then, on the way back up, the inner A(1, ...) calls reach deeper
// and deeper. With m close to the limit it does a few million calls before it
// fails, which keeps the whole soak within a couple of minutes.
const Case kCases[] = {
    {"Q(100000)", false, [](const calc::CancelToken& c) { return calc::HofstadterQ(100'000, c); }},
    {"A(2, 85000)", true, [](const calc::CancelToken& c) { return calc::Ackermann(2, 85'000, c); }},
    {"A(-1, 0)", false, [](const calc::CancelToken& c) { return calc::Ackermann(-1, 0, c); }},
    {"A(2, 86000)", true, [](const calc::CancelToken& c) { return calc::Ackermann(2, 86'000, c); }},
    {"Q(2147483647)", false,
     [](const calc::CancelToken& c) { return calc::HofstadterQ(std::numeric_limits<Integer>::max(), c); }},
    {"A(2, 85000)", true, [](const calc::CancelToken& c) { return calc::Ackermann(2, 85'000, c); }},
    {"A(1, -1)", false, [](const calc::CancelToken& c) { return calc::Ackermann(1, -1, c); }},
    {"A(2, 86000)", true, [](const calc::CancelToken& c) { return calc::Ackermann(2, 86'000, c); }},
};
constexpr long kCaseCount = static_cast<long>(sizeof kCases / sizeof kCases[0]);

constexpr long kWarmUpRuns = 10 * kCaseCount;
constexpr int kMostWarmUpRounds = 10;
constexpr long kSettledWithin = 64L << 10;
constexpr long kAllowedGrowth = 1L << 20;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) {
        std::fprintf(stderr, "cannot read /proc/self/statm\n");
        std::exit(2);
    }
    return residentPages * sysconf(_SC_PAGESIZE);
}

int Threads() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    std::fprintf(stderr, "cannot read the threads in /proc/self/status\n");
    std::exit(2);
}

// The resident bytes once the calculation's workers have gone back to
// sleep: a worker gives back the stack a run touched when it leaves the
// calculation, and on a loaded machine it may leave a while after the run
// has ended. The least of the readings over `seconds`: pages that stay, as
// a leak's do, are in every one.
long SettledResidentBytes(int seconds) {
    long least = ResidentBytes();
    for (int i = 0; i < 10 * seconds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        least = std::min(least, ResidentBytes());
    }
    return least;
}

double Mib(long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Runs case `i` and reports whether it ended the one way it may end.
bool OverflowsAsExpected(long i) {
    const Case& c = kCases[i % kCaseCount];
    try {
        const Integer value = calc::RunDeep(c.work);
        std::fprintf(stderr, "run %ld, %s: completed with %d\n", i, c.name, value);
    } catch (const calc::EStackOverflow& error) {
        if (error.Message() == "Stack-Überlauf") return true;
        std::fprintf(stderr, "run %ld, %s: message [%s]\n", i, c.name, error.Message().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "run %ld, %s: failed with [%s]\n", i, c.name, error.what());
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    long runs = 5'000;
    if (argc > 1) {
        char* end = nullptr;
        runs = std::strtol(argv[1], &end, 10);
        if (argc > 2 || *end != '\0' || runs < 1) {
            std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
            return 2;
        }
    }

    // Printing for the first time maps in code and a buffer of its own; done
    // here, it does not count as growth.
    std::printf("at start: resident %.2f MiB\n", Mib(ResidentBytes()));
    std::fflush(stdout);
    // Warmed up once a round of runs leaves the resident memory where the
    // round before left it: every worker has had its part by then.
    long warmUpRuns = 0;
    long settled = 0;
    for (int round = 0; round < kMostWarmUpRounds; ++round) {
        for (long i = 0; i < kWarmUpRuns; ++i, ++warmUpRuns) {
            if (!OverflowsAsExpected(i)) return 1;
        }
        const long now = SettledResidentBytes(1);
        if (round > 0 && now - settled < kSettledWithin) break;
        settled = now;
    }
    const long before = SettledResidentBytes(3);
    const int threadsBefore = Threads();
    std::printf("after %ld warm-up runs: resident %.2f MiB, %d threads\n", warmUpRuns, Mib(before), threadsBefore);
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    long afterWork = 0;
    long halfway = before;
    for (long i = 0; i < runs; ++i) {
        if (i == runs / 2) halfway = SettledResidentBytes(3);
        if (!OverflowsAsExpected(i)) return 1;
        if (kCases[i % kCaseCount].afterWork) ++afterWork;
        if ((i + 1) % 1000 == 0) {
            std::printf("  %6ld overflows: resident %.2f MiB\n", i + 1, Mib(ResidentBytes()));
            std::fflush(stdout);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long after = SettledResidentBytes(3);
    const long growth = after - halfway;
    const long allowed = kAllowedGrowth / 2;

    std::printf("%ld overflows (%ld at once, %ld after work) in %.1f s\n", runs, runs - afterWork, afterWork, seconds);
    std::printf("resident before %.2f MiB, halfway %.2f MiB, after %.2f MiB, growth over the second half %+.3f MiB "
                "(limit < %.1f MiB)\n",
                Mib(before), Mib(halfway), Mib(after), Mib(growth), Mib(allowed));
    const int threadsAfter = Threads();
    std::printf("threads before %d, after %d\n", threadsBefore, threadsAfter);
    bool failed = false;
    if (growth >= allowed) {
        std::printf("FAIL: resident memory grew by half a MiB or more over the second half\n");
        failed = true;
    }
    if (threadsAfter > threadsBefore) {
        std::printf("FAIL: threads were left behind\n");
        failed = true;
    }
    return failed ? 1 : 0;
}
