// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

namespace forms {

// The window thread inside one of our accessibility interfaces' answers, for
// as long as the object lives; nested calls count as the outermost one. The
// name is a string literal (it is read from another thread, never copied).
class AccessibilityCall {
public:
    explicit AccessibilityCall(const char* name);
    ~AccessibilityCall();

    AccessibilityCall(const AccessibilityCall&) = delete;
    AccessibilityCall& operator=(const AccessibilityCall&) = delete;
};

// Called each time the window thread's event loop runs (the program's watch
// has Qt's event dispatcher call it): calls after it begin a new run.
void NoteEventLoopRan() noexcept;

// Watches, from a thread of its own, for an accessibility call, or a run of
// calls with no event loop between them, that does not end. Nothing can stop a thread safely from outside: it may hold
// Qt's locks and its data half changed, and C++ has no way to unwind it. So the watch only reads what the calls
// publish, and acts on its own thread: once a call has lasted `report`, it calls `act(name, false)`; once it has lasted
// `giveUp`, `act(name, true)`. Each at most once for each call. Its thread
// ends with it.
class AccessibilityWatch {
public:
    using Act = std::function<void(const char* name, bool givenUp)>;

    AccessibilityWatch(std::chrono::milliseconds report, std::chrono::milliseconds giveUp, Act act);
    ~AccessibilityWatch();

    AccessibilityWatch(const AccessibilityWatch&) = delete;
    AccessibilityWatch& operator=(const AccessibilityWatch&) = delete;

private:
    struct State;
    State* state_;
};

// The program's watch, started once (later calls do nothing): a call that
// lasts kAccessibilityReport is told on standard error with its name; one that
// lasts kAccessibilityGiveUp ends the program with status 1 after saying why,
// as a window whose thread never returns from a call would spin for ever and
// could not even be closed. No answer of ours comes near either: each takes
// time in proportion to the text it reads, microseconds for a field.
inline constexpr std::chrono::seconds kAccessibilityReport{5};
inline constexpr std::chrono::seconds kAccessibilityGiveUp{60};
void StartAccessibilityWatch();

} // namespace forms
