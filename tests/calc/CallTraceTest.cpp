// SPDX-License-Identifier: MIT
// The recorded calls of a calculation: the tree and the steps of small runs
// call by call, the counts of larger ones against the count model and every
// recorded value against the calculation, the bound, the overflow at a
// nesting limit of the caller's choosing, and the cancel.

#include "calc/CallTrace.h"
#include "calc/Ackermann.h"
#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calc::CallTrace;
using calc::CancelToken;
using calc::Integer;
using calc::kTracedCalls;
using calc::TracedCall;
using calc::TraceStep;
using End = CallTrace::End;

constexpr std::uint32_t kNo = TracedCall::kNoParent;

using Tracing = std::function<CallTrace(const CancelToken&)>;

// A trace recorded on a calculation thread, as the program records it.
CallTrace Deep(const Tracing& tracing) {
    CallTrace trace;
    calc::RunDeep([&](const CancelToken& cancel) {
        trace = tracing(cancel);
        return Integer{0};
    });
    return trace;
}

Tracing A(Integer n, Integer m, std::uint32_t bound = kTracedCalls, int limit = calc::kNestingLimit) {
    return [=](const CancelToken& c) { return calc::TraceAckermann(n, m, c, bound, limit); };
}

Tracing Q(Integer x, std::uint32_t bound = kTracedCalls, int limit = calc::kNestingLimit) {
    return [=](const CancelToken& c) { return calc::TraceHofstadterQ(x, c, bound, limit); };
}

// The steps as text, "c0 c1 r1 ..." for the call and the return of calls 0, 1, ...
std::string StepsOf(const std::vector<TraceStep>& steps) {
    std::string text;
    for (const TraceStep& step : steps) {
        if (!text.empty()) text += ' ';
        text += step.kind == TraceStep::Kind::kCall ? 'c' : 'r';
        text += std::to_string(step.call);
    }
    return text;
}

// What every trace holds to, whatever it recorded: the calls are made in the
// order of their indices, each by the call running at the time and one level
// below it, and return last made first; the run's end leaves the calls still
// running (none for a returned run) without a return, and every other call
// with one.
void ExpectWellFormed(const CallTrace& trace) {
    std::vector<std::uint32_t> running;
    std::uint32_t made = 0;
    for (std::size_t s = 0; s < trace.steps.size(); ++s) {
        const TraceStep& step = trace.steps[s];
        SCOPED_TRACE(testing::Message() << "step " << s);
        ASSERT_LT(step.call, trace.calls.size());
        const TracedCall& call = trace.calls[step.call];
        if (step.kind == TraceStep::Kind::kCall) {
            ASSERT_EQ(step.call, made++);
            ASSERT_EQ(call.parent, running.empty() ? kNo : running.back());
            ASSERT_EQ(call.level, running.size() + 1);
            running.push_back(step.call);
        } else {
            ASSERT_FALSE(running.empty());
            ASSERT_EQ(step.call, running.back());
            ASSERT_TRUE(call.returned);
            running.pop_back();
        }
    }
    EXPECT_EQ(made, trace.calls.size());
    EXPECT_EQ(running.empty(), trace.end == End::kReturned);
    for (const std::uint32_t call : running) EXPECT_FALSE(trace.calls[call].returned) << "call " << call;
    EXPECT_EQ(trace.steps.size(), 2 * trace.calls.size() - running.size());
}

// One call of a trace as a table row: index, parent, level, arguments, value.
struct Row {
    std::uint32_t index, parent, level;
    Integer first, second, value;
};

void ExpectRows(const CallTrace& trace, const std::vector<Row>& rows) {
    ASSERT_EQ(trace.calls.size(), rows.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "call " << row.index);
        const TracedCall& call = trace.calls[row.index];
        EXPECT_EQ(call.parent, row.parent);
        EXPECT_EQ(call.level, row.level);
        EXPECT_EQ(call.first, row.first);
        EXPECT_EQ(call.second, row.second);
        EXPECT_TRUE(call.returned);
        EXPECT_EQ(call.value, row.value);
    }
}

struct SmallCase {
    const char* name;
    Tracing tracing;
    CallTrace::Function function;
    Integer first, second, value;
    std::vector<Row> rows;
    // The whole step sequence, or the steps it starts and ends with.
    std::string steps, firstSteps, lastSteps;
};

TEST(CallTrace, SmallRunsCallByCall) {
    using F = CallTrace::Function;
    const std::vector<SmallCase> cases = {
        {"A(1, 1)",
         A(1, 1),
         F::kAckermann,
         1,
         1,
         3,
         {{0, kNo, 1, 1, 1, 3}, {1, 0, 2, 1, 0, 2}, {2, 1, 3, 0, 1, 2}, {3, 0, 2, 0, 2, 3}},
         "c0 c1 c2 r2 r1 c3 r3 r0",
         "",
         ""},
        {"A(2, 1)",
         A(2, 1),
         F::kAckermann,
         2,
         1,
         5,
         {{0, kNo, 1, 2, 1, 5},
          {1, 0, 2, 2, 0, 3},
          {2, 1, 3, 1, 1, 3},
          {3, 2, 4, 1, 0, 2},
          {4, 3, 5, 0, 1, 2},
          {5, 2, 4, 0, 2, 3},
          {6, 0, 2, 1, 3, 5},
          {7, 6, 3, 1, 2, 4},
          {8, 7, 4, 1, 1, 3},
          {9, 8, 5, 1, 0, 2},
          {10, 9, 6, 0, 1, 2},
          {11, 8, 5, 0, 2, 3},
          {12, 7, 4, 0, 3, 4},
          {13, 6, 3, 0, 4, 5}},
         "",
         "c0 c1 c2 c3 c4 r4 r3 c5 r5 r2 r1 c6",
         "c12 r12 r7 c13 r13 r6 r0"},
        {"Q(4)",
         Q(4),
         F::kHofstadterQ,
         4,
         0,
         3,
         {{0, kNo, 1, 4, 0, 3},
          {1, 0, 2, 3, 0, 2},
          {2, 1, 3, 2, 0, 1},
          {3, 1, 3, 2, 0, 1},
          {4, 1, 3, 1, 0, 1},
          {5, 1, 3, 2, 0, 1},
          {6, 0, 2, 2, 0, 1},
          {7, 0, 2, 2, 0, 1},
          {8, 0, 2, 3, 0, 2},
          {9, 8, 3, 2, 0, 1},
          {10, 8, 3, 2, 0, 1},
          {11, 8, 3, 1, 0, 1},
          {12, 8, 3, 2, 0, 1}},
         "c0 c1 c2 r2 c3 r3 c4 r4 c5 r5 r1 c6 r6 c7 r7 c8 c9 r9 c10 r10 c11 r11 c12 r12 r8 r0",
         "",
         ""},
        {"Q(6)",
         Q(6),
         F::kHofstadterQ,
         6,
         0,
         4,
         {{0, kNo, 1, 6, 0, 4}, {1, 0, 2, 5, 0, 3},   {2, 1, 3, 4, 0, 3},   {3, 2, 4, 3, 0, 2},   {4, 3, 5, 2, 0, 1},
          {5, 3, 5, 2, 0, 1},   {6, 3, 5, 1, 0, 1},   {7, 3, 5, 2, 0, 1},   {8, 2, 4, 2, 0, 1},   {9, 2, 4, 2, 0, 1},
          {10, 2, 4, 3, 0, 2},  {11, 10, 5, 2, 0, 1}, {12, 10, 5, 2, 0, 1}, {13, 10, 5, 1, 0, 1}, {14, 10, 5, 2, 0, 1},
          {15, 1, 3, 2, 0, 1},  {16, 1, 3, 3, 0, 2},  {17, 16, 4, 2, 0, 1}, {18, 16, 4, 2, 0, 1}, {19, 16, 4, 1, 0, 1},
          {20, 16, 4, 2, 0, 1}, {21, 1, 3, 3, 0, 2},  {22, 21, 4, 2, 0, 1}, {23, 21, 4, 2, 0, 1}, {24, 21, 4, 1, 0, 1},
          {25, 21, 4, 2, 0, 1}, {26, 0, 2, 3, 0, 2},  {27, 26, 3, 2, 0, 1}, {28, 26, 3, 2, 0, 1}, {29, 26, 3, 1, 0, 1},
          {30, 26, 3, 2, 0, 1}, {31, 0, 2, 4, 0, 3},  {32, 31, 3, 3, 0, 2}, {33, 32, 4, 2, 0, 1}, {34, 32, 4, 2, 0, 1},
          {35, 32, 4, 1, 0, 1}, {36, 32, 4, 2, 0, 1}, {37, 31, 3, 2, 0, 1}, {38, 31, 3, 2, 0, 1}, {39, 31, 3, 3, 0, 2},
          {40, 39, 4, 2, 0, 1}, {41, 39, 4, 2, 0, 1}, {42, 39, 4, 1, 0, 1}, {43, 39, 4, 2, 0, 1}, {44, 0, 2, 3, 0, 2},
          {45, 44, 3, 2, 0, 1}, {46, 44, 3, 2, 0, 1}, {47, 44, 3, 1, 0, 1}, {48, 44, 3, 2, 0, 1}},
         "",
         "c0 c1 c2 c3 c4 r4 c5 r5 c6 r6 c7 r7 r3 c8 r8 c9 r9 c10 c11 r11",
         "r43 r39 r31 c44 c45 r45 c46 r46 c47 r47 c48 r48 r44 r0"},
    };
    for (const SmallCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CallTrace trace = Deep(c.tracing);
        EXPECT_EQ(trace.function, c.function);
        EXPECT_EQ(trace.first, c.first);
        EXPECT_EQ(trace.second, c.second);
        EXPECT_EQ(trace.end, End::kReturned);
        ExpectRows(trace, c.rows);
        ExpectWellFormed(trace);
        const std::string steps = StepsOf(trace.steps);
        if (!c.steps.empty()) {
            EXPECT_EQ(steps, c.steps);
        }
        EXPECT_EQ(steps.substr(0, c.firstSteps.size()), c.firstSteps);
        EXPECT_EQ(steps.substr(steps.size() - std::min(steps.size(), c.lastSteps.size())), c.lastSteps);
        EXPECT_EQ(trace.steps.size(), 2 * c.rows.size());
    }
}

// Every distinct call's value from the calculation itself, on one deep thread.
std::map<std::pair<Integer, Integer>, Integer> PlainValuesOf(const CallTrace& trace) {
    std::map<std::pair<Integer, Integer>, Integer> values;
    for (const TracedCall& call : trace.calls) values[{call.first, call.second}] = 0;
    calc::RunDeep([&](const CancelToken& cancel) {
        for (auto& [arguments, value] : values) {
            value = trace.function == CallTrace::Function::kAckermann
                        ? calc::Ackermann(arguments.first, arguments.second, cancel)
                        : calc::SequentialHofstadterQ(arguments.first, cancel);
        }
        return Integer{0};
    });
    return values;
}

void ExpectValuesOfTheCalculation(const CallTrace& trace) {
    const auto plain = PlainValuesOf(trace);
    std::size_t checked = 0;
    for (std::size_t i = 0; i < trace.calls.size(); ++i) {
        const TracedCall& call = trace.calls[i];
        if (!call.returned) continue;
        ++checked;
        EXPECT_EQ(call.value, plain.at({call.first, call.second}))
            << "call " << i << " (" << call.first << ", " << call.second << ")";
    }
    EXPECT_GT(checked, 0u);
}

TEST(CallTrace, CountsAndValuesAreTheCalculations) {
    struct Case {
        const char* name;
        Tracing tracing;
        std::uint64_t calls;
        Integer value;
        std::uint32_t deepest;
    };
    const std::vector<Case> cases = {
        {"A(0, 5)", A(0, 5), 1, 6, 1},
        {"A(0, max)", A(0, INT32_MAX), 1, INT32_MIN, 1},
        {"A(2, 1)", A(2, 1), 14, 5, 6},
        {"A(2, 3)", A(2, 3), 44, 9, 10},
        {"A(3, 3)", A(3, 3), 2'432, 61, 63},
        {"Q(-5)", Q(-5), 1, 1, 1},
        {"Q(6)", Q(6), 49, 4, 5},
        {"Q(10)", Q(10), 481, 6, 9},
        {"Q(20)", Q(20), 73'429, 12, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CallTrace trace = Deep(c.tracing);
        EXPECT_EQ(trace.end, End::kReturned);
        EXPECT_EQ(trace.calls.size(), c.calls);
        EXPECT_TRUE(trace.whole.calls.fits);
        EXPECT_EQ(trace.whole.calls.exact, c.calls);
        EXPECT_FALSE(trace.whole.overflows);
        ASSERT_FALSE(trace.calls.empty());
        EXPECT_EQ(trace.calls.front().value, c.value);
        std::uint32_t deepest = 0;
        for (const TracedCall& call : trace.calls) deepest = std::max(deepest, call.level);
        EXPECT_EQ(deepest, c.deepest);
        EXPECT_EQ(trace.whole.deepest, static_cast<int>(c.deepest));
        ExpectWellFormed(trace);
        ExpectValuesOfTheCalculation(trace);
    }
}

TEST(CallTrace, StopsAtTheBound) {
    // A(3, 6) makes 172,233 calls: the trace holds the first 100,000, the last
    // of them still running, and the run went no further.
    const CallTrace big = Deep(A(3, 6));
    EXPECT_EQ(big.end, End::kBound);
    EXPECT_EQ(big.calls.size(), kTracedCalls);
    EXPECT_EQ(big.whole.calls.exact, 172'233u);
    EXPECT_FALSE(big.whole.overflows);
    ASSERT_FALSE(big.steps.empty());
    EXPECT_EQ(big.steps.back(), (TraceStep{TraceStep::Kind::kCall, kTracedCalls - 1}));
    EXPECT_FALSE(big.calls.back().returned);
    ExpectWellFormed(big);
    ExpectValuesOfTheCalculation(big);

    // A small bound records the start of the full run exactly, up to the
    // bound's last call: the same calls, the same steps, and the values of
    // those that returned before it.
    const CallTrace full = Deep(A(2, 3));
    ASSERT_EQ(full.calls.size(), 44u);
    for (const std::uint32_t bound : {1u, 10u, 43u}) {
        SCOPED_TRACE(testing::Message() << "bound " << bound);
        const CallTrace cut = Deep(A(2, 3, bound));
        EXPECT_EQ(cut.end, End::kBound);
        EXPECT_EQ(cut.whole, full.whole);
        ASSERT_EQ(cut.calls.size(), bound);
        const auto through =
            std::find(full.steps.begin(), full.steps.end(), TraceStep{TraceStep::Kind::kCall, bound - 1});
        ASSERT_NE(through, full.steps.end());
        EXPECT_EQ(cut.steps, std::vector<TraceStep>(full.steps.begin(), through + 1));
        for (std::uint32_t i = 0; i < bound; ++i) {
            const TracedCall& recorded = cut.calls[i];
            TracedCall expected = full.calls[i];
            if (!recorded.returned) expected = {expected.parent, expected.level, expected.first, expected.second};
            EXPECT_EQ(recorded, expected) << "call " << i;
        }
        ExpectWellFormed(cut);
    }

    // A run that fits its bound exactly ends as it ends.
    const CallTrace exact = Deep(A(2, 3, 44));
    EXPECT_EQ(exact.end, End::kReturned);
    EXPECT_EQ(exact.calls, full.calls);
    EXPECT_EQ(exact.steps, full.steps);
    EXPECT_EQ(Deep(A(2, 3, 5, 5)).end, End::kStackOverflow);
    EXPECT_EQ(Deep(A(2, 3, 4, 5)).end, End::kBound);

    const CallTrace none = Deep(Q(20, 0));
    EXPECT_EQ(none.end, End::kBound);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_TRUE(none.steps.empty());
    EXPECT_EQ(none.whole.calls.exact, 73'429u);
}

TEST(CallTrace, OverflowEndsAtTheNestingLimit) {
    struct Case {
        const char* name;
        Tracing tracing;
        std::uint32_t limit;
        std::uint64_t calls;
        Integer first, second; // of the failing call
        std::uint32_t parent;
    };
    const std::vector<Case> cases = {
        // On the first way down.
        {"A(2, 3), limit 5", A(2, 3, kTracedCalls, 5), 5, 5, 1, 1, 3},
        {"Q(30), limit 10", Q(30, kTracedCalls, 10), 10, 10, 21, 0, 8},
        // After 14 returns.
        {"A(2, 3), limit 8", A(2, 3, kTracedCalls, 8), 8, 22, 1, 0, 20},
        // At the program's own limit, on the calculation thread's stack.
        {"A(1, limit - 1)", A(1, calc::kNestingLimit - 1), calc::kNestingLimit, 87'000, 1, 0, 86'998},
        {"A(-1, 0)", A(-1, 0), calc::kNestingLimit, 87'000, -43'501, 1, 86'998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CallTrace trace = Deep(c.tracing);
        EXPECT_EQ(trace.end, End::kStackOverflow);
        EXPECT_TRUE(trace.whole.overflows);
        EXPECT_EQ(trace.whole.calls.exact, c.calls);
        EXPECT_EQ(trace.whole.deepest, static_cast<int>(c.limit));
        ASSERT_EQ(trace.calls.size(), c.calls);
        const TracedCall& failing = trace.calls.back();
        EXPECT_EQ(failing.level, c.limit);
        EXPECT_EQ(failing.first, c.first);
        EXPECT_EQ(failing.second, c.second);
        EXPECT_EQ(failing.parent, c.parent);
        EXPECT_FALSE(failing.returned);
        EXPECT_EQ(trace.steps.back(), (TraceStep{TraceStep::Kind::kCall, static_cast<std::uint32_t>(c.calls - 1)}));
        ExpectWellFormed(trace);
    }
}

// A limit beyond what the calculation's stack holds is the program's own.
TEST(CallTrace, LimitAboveTheProgramsIsTheProgramsOwn) {
    const CallTrace trace = Deep(A(1, calc::kNestingLimit - 1, kTracedCalls, 2 * calc::kNestingLimit));
    EXPECT_EQ(trace.end, End::kStackOverflow);
    EXPECT_EQ(trace.calls.back().level, static_cast<std::uint32_t>(calc::kNestingLimit));
    EXPECT_EQ(trace.whole, calc::CountAckermannCalls(1, calc::kNestingLimit - 1));
}

TEST(CallTrace, CancelRaisesECancelled) {
    for (const auto& [name, tracing] :
         std::vector<std::pair<const char*, Tracing>>{{"A(3, 6)", A(3, 6)}, {"Q(20)", Q(20)}}) {
        SCOPED_TRACE(name);
        // Requested before the run starts.
        EXPECT_THROW(calc::RunDeep([&](const CancelToken&) {
                         CancelToken cancelled;
                         cancelled.Request();
                         return static_cast<Integer>(tracing(cancelled).calls.size());
                     }),
                     calc::ECancelled);
    }

    // Requested from another thread while it runs: A(3, 10) recorded up to
    // four million calls takes far longer than a cancel needs to arrive.
    for (const auto& [name, tracing] :
         std::vector<std::pair<const char*, Tracing>>{{"A(3, 10)", A(3, 10, 4'000'000)}, {"Q(34)", Q(34, 4'000'000)}}) {
        SCOPED_TRACE(name);
        calc::DeepCalculation running(
            [&](const CancelToken& cancel) { return static_cast<Integer>(tracing(cancel).calls.size()); });
        while (running.ProgressCalls() == 0 && !running.WaitFor(0ms)) std::this_thread::sleep_for(50us);
        running.Cancel();
        EXPECT_THROW(running.Result(), calc::ECancelled);
    }
}

} // namespace
