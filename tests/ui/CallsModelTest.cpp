// SPDX-License-Identifier: MIT
// The calls of a recorded run as a tree that unfolds step by step, and the
// stack beside it, over runs written out by hand (HandTraces.h).

#include "ui/CallsModel.h"
#include "tests/ui/HandTraces.h"
#include "ui/CallsEntry.h"

#include "calc/CancelToken.h"
#include "calc/DeepCalculation.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using calc::CallTrace;
using Function = calc::CallTrace::Function;
using ui::CallsModel;
using ui::CallState;
using ui::StackModel;

// A node as the tree shows it: its text, and the row of the table its caller has.
struct Node {
    std::string text;
    int parent;
    friend bool operator==(const Node&, const Node&) = default;
};

std::ostream& operator<<(std::ostream& out, const Node& node) { return out << node.text << " <- " << node.parent; }

std::string Text(const QModelIndex& index) { return index.data().toString().toStdString(); }

bool Made(const QModelIndex& index) {
    return index.data(CallsModel::kStateRole).toInt() != static_cast<int>(CallState::kHidden);
}

// Every call the tree shows as made, depth first in the order of the rows,
// with the place of its caller in that order. The calls not yet made are
// rows too, shown as "…" and named so for a screen reader.
std::vector<Node> Shown(const CallsModel& model) {
    std::vector<Node> nodes;
    const auto walk = [&](const auto& self, const QModelIndex& parent, int parentPlace) -> void {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex child = model.index(row, 0, parent);
            EXPECT_EQ(model.parent(child), parent);
            if (!Made(child)) {
                EXPECT_EQ(Text(child), "…");
                EXPECT_EQ(child.data(Qt::AccessibleTextRole).toString(), "noch nicht aufgerufen");
                continue;
            }
            nodes.push_back({Text(child), parentPlace});
            self(self, child, static_cast<int>(nodes.size()) - 1);
        }
    };
    walk(walk, QModelIndex(), -1);
    return nodes;
}

struct Table {
    const char* what;
    Function function;
    const std::vector<HandCall>* calls;
};
const std::vector<Table> kTables = {
    {"A(1, 1)", Function::kAckermann, &kA11},
    {"A(2, 1)", Function::kAckermann, &kA21},
    {"Q(4)", Function::kHofstadterQ, &kQ4},
    {"Q(6)", Function::kHofstadterQ, &kQ6},
};

TEST(CallsModel, AtTheLastStepTheTreeIsEveryCallWithItsValueUnderItsCallerInOrder) {
    for (const auto& [what, function, calls] : kTables) {
        SCOPED_TRACE(what);
        CallsModel model(HandTrace(function, *calls));
        ASSERT_EQ(model.StepCount(), 2 * static_cast<int>(calls->size()));
        model.SetStep(model.StepCount() - 1);
        std::vector<Node> expected;
        for (const HandCall& call : *calls) expected.push_back({call.text, call.parent});
        EXPECT_EQ(Shown(model), expected);
    }
}

// The tables are what the recursion itself records: the window shows its
// real calls.
TEST(CallsModel, TheRecordedRunsAreTheTablesWrittenByHand) {
    const std::vector<std::pair<ui::CallsRequest, const std::vector<HandCall>*>> runs = {
        {{Function::kAckermann, 1, 1}, &kA11},
        {{Function::kAckermann, 2, 1}, &kA21},
        {{Function::kHofstadterQ, 4, 0}, &kQ4},
        {{Function::kHofstadterQ, 6, 0}, &kQ6},
    };
    for (const auto& [request, table] : runs) {
        SCOPED_TRACE(request.first);
        calc::CallTrace recorded;
        calc::RunDeep([&, request = request](const calc::CancelToken& cancel) {
            recorded = ui::TraceOf(request, cancel);
            return calc::Integer{0};
        });
        const calc::CallTrace hand = HandTrace(request.function, *table);
        EXPECT_EQ(recorded.end, CallTrace::End::kReturned);
        EXPECT_EQ(recorded.first, hand.first);
        EXPECT_EQ(recorded.calls, hand.calls);
        EXPECT_EQ(recorded.steps, hand.steps);
        EXPECT_EQ(recorded.whole.calls.exact, table->size());
    }
}

TEST(CallsModel, AtTheFirstStepOnlyTheOutermostCallShowsWithoutAValue) {
    CallsModel a(HandTrace(Function::kAckermann, kA21));
    EXPECT_EQ(Shown(a), (std::vector<Node>{{"A(2, 1)", -1}}));
    CallsModel q(HandTrace(Function::kHofstadterQ, kQ6));
    EXPECT_EQ(Shown(q), (std::vector<Node>{{"Q(6)", -1}}));
}

// Counts the rows of the tree, and those of calls made.
std::pair<int, int> Count(const CallsModel& model, const QModelIndex& parent = QModelIndex()) {
    std::pair<int, int> count{0, 0};
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        const auto [rows, made] = Count(model, child);
        count.first += 1 + rows;
        count.second += (Made(child) ? 1 : 0) + made;
    }
    return count;
}

// The rows stay as they are: a step forward or back changes what its two
// calls show and nothing else (a view lays out all its rows again for a row
// inserted or removed), and a jump changes the layout. Qt's own tester checks
// that the model stays consistent through all of it.
TEST(CallsModel, EachStepChangesItsTwoCallsOnlyAndAJumpTheLayout) {
    for (const auto& [what, function, calls] : kTables) {
        SCOPED_TRACE(what);
        CallsModel model(HandTrace(function, *calls));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const int rows = static_cast<int>(calls->size());
        EXPECT_EQ(Count(model), std::pair(rows, 1));
        int made = 1;
        const auto stepTo = [&](int step) {
            changed.clear();
            const std::uint32_t from = model.CallOfStep(model.Step());
            model.SetStep(step);
            // Each change names one row: the call of the step left, then of the one reached.
            ASSERT_EQ(changed.count(), 2);
            EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.IndexOfCall(from));
            EXPECT_EQ(changed.at(1).at(0).toModelIndex(), model.IndexOfCall(model.CallOfStep(step)));
            for (const QList<QVariant>& change : changed) EXPECT_EQ(change.at(0), change.at(1));
        };
        for (int step = 1; step < model.StepCount(); ++step) {
            stepTo(step);
            if (model.Trace().steps[static_cast<std::size_t>(step)].kind == calc::TraceStep::Kind::kCall) ++made;
            ASSERT_EQ(Count(model), std::pair(rows, made)) << "at step " << step;
        }
        for (int step = model.StepCount() - 2; step >= 0; --step) stepTo(step);
        EXPECT_EQ(Count(model), std::pair(rows, 1));
        EXPECT_EQ(inserted.count() + removed.count() + reset.count() + layout.count(), 0);

        model.SetStep(model.StepCount() - 1);
        EXPECT_EQ(layout.count(), 1);
        EXPECT_EQ(reset.count(), 0) << "a view keeps what it has expanded";
        EXPECT_EQ(Count(model), std::pair(rows, rows));
        model.SetStep(-5);
        EXPECT_EQ(model.Step(), 0) << "clamped into the steps";
        model.SetStep(1'000'000);
        EXPECT_EQ(model.Step(), model.StepCount() - 1);
    }
}

// What a step says, and the stack at it, bottom to top as the stack's list
// shows it.
struct StepSeen {
    int step;
    const char* sentence;
    std::vector<std::string> stack;
};

void ExpectSteps(Function function, const std::vector<HandCall>& calls, const std::vector<StepSeen>& table) {
    CallsModel model(HandTrace(function, calls));
    StackModel stack(model);
    for (const StepSeen& seen : table) {
        SCOPED_TRACE(seen.step);
        // Stepped there one by one and back, so the stack's rows follow both ways.
        model.SetStep(seen.step + 1);
        stack.Follow();
        model.SetStep(seen.step);
        stack.Follow();
        EXPECT_EQ(model.StepSentence(seen.step), seen.sentence);
        std::vector<std::string> rows;
        for (int row = 0; row < stack.rowCount(); ++row) rows.push_back(Text(stack.index(row)));
        EXPECT_EQ(rows, seen.stack);
        EXPECT_EQ(stack.Depth(), static_cast<int>(seen.stack.size()));
    }
}

TEST(CallsModel, EachStepSaysWhoCallsWhomOrWhatReturnsAndTheStackLeadsToItsCall) {
    ExpectSteps(
        Function::kAckermann, kA21,
        {
            {0, "A(2, 1) wird aufgerufen", {"1: A(2, 1)"}},
            {1, "A(2, 1) ruft A(2, 0) auf", {"1: A(2, 1)", "2: A(2, 0)"}},
            {5, "A(0, 1) gibt 2 zurück", {"1: A(2, 1)", "2: A(2, 0)", "3: A(1, 1)", "4: A(1, 0)", "5: A(0, 1) = 2"}},
            {10, "A(2, 0) gibt 3 zurück", {"1: A(2, 1)", "2: A(2, 0) = 3"}},
            {11, "A(2, 1) ruft A(1, 3) auf", {"1: A(2, 1)", "2: A(1, 3)"}},
            {12, "A(1, 3) ruft A(1, 2) auf", {"1: A(2, 1)", "2: A(1, 3)", "3: A(1, 2)"}},
            {15,
             "A(1, 0) ruft A(0, 1) auf",
             {"1: A(2, 1)", "2: A(1, 3)", "3: A(1, 2)", "4: A(1, 1)", "5: A(1, 0)", "6: A(0, 1)"}},
            {25, "A(0, 4) gibt 5 zurück", {"1: A(2, 1)", "2: A(1, 3)", "3: A(0, 4) = 5"}},
            {27, "A(2, 1) gibt 5 zurück", {"1: A(2, 1) = 5"}},
        });
    ExpectSteps(Function::kHofstadterQ, kQ4,
                {
                    {0, "Q(4) wird aufgerufen", {"1: Q(4)"}},
                    {1, "Q(4) ruft Q(3) auf", {"1: Q(4)", "2: Q(3)"}},
                    {6, "Q(3) ruft Q(1) auf", {"1: Q(4)", "2: Q(3)", "3: Q(1)"}},
                    {10, "Q(3) gibt 2 zurück", {"1: Q(4)", "2: Q(3) = 2"}},
                    {11, "Q(4) ruft Q(2) auf", {"1: Q(4)", "2: Q(2)"}},
                    {25, "Q(4) gibt 3 zurück", {"1: Q(4) = 3"}},
                });
}

TEST(CallsModel, ACallWaitsWhileOnTheStackAndShowsItsValueOnceReturned) {
    CallsModel model(HandTrace(Function::kAckermann, kA21));
    model.SetStep(12); // A(1, 3) ruft A(1, 2) auf
    struct Seen {
        std::uint32_t call;
        CallState state;
        const char* text;
        const char* described; // what a screen reader hears after the text
    };
    const std::vector<Seen> table = {
        {0, CallState::kWaiting, "A(2, 1)", "Tiefe 1, wartet"},
        {1, CallState::kReturned, "A(2, 0) = 3", "Tiefe 2"},
        {5, CallState::kReturned, "A(0, 2) = 3", "Tiefe 4"},
        {6, CallState::kWaiting, "A(1, 3)", "Tiefe 2, wartet"},
        {7, CallState::kCurrent, "A(1, 2)", "Tiefe 3, läuft"},
        {8, CallState::kHidden, "…", "Tiefe 4"},
        {13, CallState::kHidden, "…", "Tiefe 3"},
    };
    for (const Seen& seen : table) {
        SCOPED_TRACE(seen.call);
        EXPECT_EQ(model.StateAt(seen.call, model.Step()), seen.state);
        const QModelIndex index = model.IndexOfCall(seen.call);
        EXPECT_EQ(Text(index), seen.text);
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString().toStdString(), seen.described);
        EXPECT_EQ(index.data(CallsModel::kStateRole).toInt(), static_cast<int>(seen.state));
    }
    model.SetStep(25); // A(0, 4) gibt 5 zurück
    EXPECT_EQ(Text(model.IndexOfCall(13)), "A(0, 4) = 5");
    EXPECT_EQ(model.IndexOfCall(13).data(Qt::AccessibleDescriptionRole).toString(), "Tiefe 3, gibt zurück");
    EXPECT_EQ(Text(model.IndexOfCall(6)), "A(1, 3)") << "its call has not returned yet";
}

TEST(CallsModel, TheSummaryTellsHowManyCallsOfHowManyItShowsOrWhereTheStackOverflowed) {
    const auto cut = [](calc::CallTrace trace, calc::CallTotal whole) {
        trace.whole.calls = whole;
        return trace;
    };
    // A(-1, 3) never reaches n = 0: it nests until the stack overflows.
    const std::vector<HandCall> overflowing = {
        {-1, -1, 3, 0, ""}, {0, -2, 1, 0, ""}, {1, -3, 1, 0, ""}, {2, -4, 1, 0, ""}};
    struct Case {
        const char* what;
        calc::CallTrace trace;
        const char* summary;
    };
    const std::vector<Case> table = {
        {"whole", HandTrace(Function::kAckermann, kA21), "14 Aufrufe, größte Tiefe 6."},
        {"one call", HandTrace(Function::kHofstadterQ, {{-1, 2, 0, 1, "Q(2) = 1"}}), "1 Aufruf, größte Tiefe 1."},
        {"bound",
         cut(HandTrace(Function::kAckermann, kA21, CallTrace::End::kBound),
             {true, 2'862'984'010, std::log10(2'862'984'010.0)}),
         "Gezeigt werden die ersten 14 von 2,86 Mrd. Aufrufen."},
        {"bound past a double",
         cut(HandTrace(Function::kHofstadterQ, kQ6, CallTrace::End::kBound), {false, UINT64_MAX, 418.301}),
         "Gezeigt werden die ersten 49 von 2,00 · 10^418 Aufrufen."},
        {"overflow", HandTrace(Function::kAckermann, overflowing, CallTrace::End::kStackOverflow),
         "Stack-Überlauf bei Tiefe 4: hier bricht die Berechnung nach 4 Aufrufen ab."},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CallsModel(c.trace).Summary(), c.summary);
    }
    // The overflowing run's calls never return: every one waits at its end.
    CallsModel model(HandTrace(Function::kAckermann, overflowing, CallTrace::End::kStackOverflow));
    model.SetStep(model.StepCount() - 1);
    EXPECT_EQ(model.StepCount(), 4);
    EXPECT_EQ(Shown(model), (std::vector<Node>{{"A(-1, 3)", -1}, {"A(-2, 1)", 0}, {"A(-3, 1)", 1}, {"A(-4, 1)", 2}}));
    EXPECT_EQ(model.StateAt(2, model.Step()), CallState::kWaiting);
}

TEST(CallsModel, RefusesATraceWhoseCallsDoNotFormATree) {
    calc::CallTrace trace = HandTrace(Function::kAckermann, kA11);
    trace.calls[2].parent = 3; // a later call as its caller
    EXPECT_THROW(CallsModel{trace}, std::invalid_argument);
    trace = HandTrace(Function::kAckermann, kA11);
    trace.steps.back().call = 4; // a call that is not in the trace
    EXPECT_THROW(CallsModel{trace}, std::invalid_argument);
    trace = HandTrace(Function::kAckermann, kA11);
    trace.calls[0].parent = 0;
    EXPECT_THROW(CallsModel{trace}, std::invalid_argument);
}

} // namespace
