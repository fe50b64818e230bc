// SPDX-License-Identifier: MIT
#pragma once

#include "calc/CallTrace.h"

#include <cstdint>
#include <string>
#include <vector>

// Recorded runs written out by hand: every call in the order it is made, with
// the call that made it, its arguments and its value, and the text its node
// shows once it has returned. The steps follow from that order alone: a call
// is made after every earlier call that is not one of its callers has
// returned.
struct HandCall {
    int parent; // the row of the caller in the table, -1 for the outermost
    calc::Integer first, second, value;
    const char* text;
};

inline const std::vector<HandCall> kA11 = {
    {-1, 1, 1, 3, "A(1, 1) = 3"},
    {0, 1, 0, 2, "A(1, 0) = 2"},
    {1, 0, 1, 2, "A(0, 1) = 2"},
    {0, 0, 2, 3, "A(0, 2) = 3"},
};

inline const std::vector<HandCall> kA21 = {
    {-1, 2, 1, 5, "A(2, 1) = 5"}, // 0
    {0, 2, 0, 3, "A(2, 0) = 3"},  // 1
    {1, 1, 1, 3, "A(1, 1) = 3"},  // 2
    {2, 1, 0, 2, "A(1, 0) = 2"},  // 3
    {3, 0, 1, 2, "A(0, 1) = 2"},  // 4
    {2, 0, 2, 3, "A(0, 2) = 3"},  // 5
    {0, 1, 3, 5, "A(1, 3) = 5"},  // 6
    {6, 1, 2, 4, "A(1, 2) = 4"},  // 7
    {7, 1, 1, 3, "A(1, 1) = 3"},  // 8
    {8, 1, 0, 2, "A(1, 0) = 2"},  // 9
    {9, 0, 1, 2, "A(0, 1) = 2"},  // 10
    {8, 0, 2, 3, "A(0, 2) = 3"},  // 11
    {7, 0, 3, 4, "A(0, 3) = 4"},  // 12
    {6, 0, 4, 5, "A(0, 4) = 5"},  // 13
};

// Q(3) from row `at` on, called by row `parent`: Q(2), Q(2), Q(1), Q(2).
// clang-format off
#define HAND_Q3(parent, at) \
    {parent, 3, 0, 2, "Q(3) = 2"}, {at, 2, 0, 1, "Q(2) = 1"}, {at, 2, 0, 1, "Q(2) = 1"}, \
    {at, 1, 0, 1, "Q(1) = 1"}, {at, 2, 0, 1, "Q(2) = 1"}
// clang-format on

inline const std::vector<HandCall> kQ4 = {
    {-1, 4, 0, 3, "Q(4) = 3"}, // 0
    HAND_Q3(0, 1),             // 1-5: Q(3) = 2, so Q(4 - 2)
    {0, 2, 0, 1, "Q(2) = 1"},  // 6
    {0, 2, 0, 1, "Q(2) = 1"},  // 7: Q(4 - 2) = 1, so Q(4 - 1)
    HAND_Q3(0, 8),             // 8-12
};

inline const std::vector<HandCall> kQ6 = {
    {-1, 6, 0, 4, "Q(6) = 4"}, // 0
    {0, 5, 0, 3, "Q(5) = 3"},  // 1: Q(5) = 3, so Q(6 - 3)
    {1, 4, 0, 3, "Q(4) = 3"},  // 2: Q(4) = 3, so Q(5 - 3)
    HAND_Q3(2, 3),             // 3-7
    {2, 2, 0, 1, "Q(2) = 1"},  // 8
    {2, 2, 0, 1, "Q(2) = 1"},  // 9
    HAND_Q3(2, 10),            // 10-14
    {1, 2, 0, 1, "Q(2) = 1"},  // 15: Q(5 - 3)
    HAND_Q3(1, 16),            // 16-20: Q(3) = 2, so Q(5 - 2)
    HAND_Q3(1, 21),            // 21-25
    HAND_Q3(0, 26),            // 26-30: Q(6 - 3)
    {0, 4, 0, 3, "Q(4) = 3"},  // 31: Q(4) = 3, so Q(6 - 3)
    HAND_Q3(31, 32),           // 32-36
    {31, 2, 0, 1, "Q(2) = 1"}, // 37
    {31, 2, 0, 1, "Q(2) = 1"}, // 38
    HAND_Q3(31, 39),           // 39-43
    HAND_Q3(0, 44),            // 44-48
};

#undef HAND_Q3

// The trace of the table: levels from the callers, steps from the order. A
// trace cut short (`end` not kReturned) stops after the table's last call:
// the calls still open then never return.
inline calc::CallTrace HandTrace(calc::CallTrace::Function function, const std::vector<HandCall>& table,
                                 calc::CallTrace::End end = calc::CallTrace::End::kReturned) {
    calc::CallTrace trace;
    trace.function = function;
    trace.end = end;
    if (!table.empty()) {
        trace.first = table.front().first;
        trace.second = table.front().second;
    }
    std::vector<std::uint32_t> open;
    const auto leave = [&](bool returns) {
        calc::TracedCall& call = trace.calls[open.back()];
        if (returns) {
            call.returned = true;
            trace.steps.push_back({calc::TraceStep::Kind::kReturn, open.back()});
        } else {
            call.value = 0;
        }
        open.pop_back();
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const HandCall& hand = table[i];
        while (!open.empty() && static_cast<int>(open.back()) != hand.parent) leave(true);
        calc::TracedCall call;
        call.parent = hand.parent < 0 ? calc::TracedCall::kNoParent : static_cast<std::uint32_t>(hand.parent);
        call.level = hand.parent < 0 ? 1 : trace.calls[static_cast<std::size_t>(hand.parent)].level + 1;
        call.first = hand.first;
        call.second = hand.second;
        call.value = hand.value;
        trace.calls.push_back(call);
        trace.steps.push_back({calc::TraceStep::Kind::kCall, static_cast<std::uint32_t>(i)});
        open.push_back(static_cast<std::uint32_t>(i));
    }
    while (!open.empty()) leave(end == calc::CallTrace::End::kReturned);
    trace.whole.calls = {true, trace.calls.size(), 0};
    return trace;
}
