// SPDX-License-Identifier: MIT
// The watch for an accessibility call that does not end: it tells such a call
// by its name, once when it has lasted the first bound and once the second,
// and says nothing of calls that end, however many.

#include "forms/accessible/AccessibilityWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> calls;

    forms::AccessibilityWatch::Act Recorder() {
        return [this](const char* name, bool givenUp) {
            const std::lock_guard lock(mutex);
            calls.emplace_back(name, givenUp);
            changed.notify_all();
        };
    }
    // Waits, at most long enough to tell a hang from a slow machine, until
    // `count` calls have been told.
    std::vector<std::pair<std::string, bool>> AfterTold(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return calls.size() >= count; });
        return calls;
    }
};

TEST(AccessibilityWatch, TellsACallThatDoesNotEndOnceAtEachBoundByTheOutermostName) {
    Told told;
    const forms::AccessibilityWatch watch(20ms, 60ms, told.Recorder());
    {
        const forms::AccessibilityCall outer("textAtOffset");
        const forms::AccessibilityCall inner("text");
        // Held until both bounds have been told, as a call that loops is.
        EXPECT_EQ(told.AfterTold(2),
                  (std::vector<std::pair<std::string, bool>>{{"textAtOffset", false}, {"textAtOffset", true}}));
    }
    // Neither is told again once the call has ended.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(told.AfterTold(2).size(), 2u);
}

TEST(AccessibilityWatch, SaysNothingOfCallsThatEnd) {
    Told told;
    {
        const forms::AccessibilityWatch watch(1s, 2s, told.Recorder());
        const auto until = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < until) {
            const forms::AccessibilityCall call("textAtOffset");
        }
    }
    const std::lock_guard lock(told.mutex);
    EXPECT_TRUE(told.calls.empty());
}

// Qt's bridge may ask one question after another without the event loop
// running in between (a range's extents, character by character): each call
// ends at once, but the window answers nothing while the run lasts.
TEST(AccessibilityWatch, TellsARunOfCallsWithoutTheEventLoopBetweenThemAsOne) {
    Told told;
    {
        const forms::AccessibilityWatch watch(20ms, 60ms, told.Recorder());
        forms::NoteEventLoopRan();
        // For as long as the watch needs to see both bounds pass, however
        // seldom a loaded machine lets it run, and at least 200 ms.
        const auto start = std::chrono::steady_clock::now();
        const auto toldBoth = [&told] {
            const std::lock_guard lock(told.mutex);
            return told.calls.size() >= 2;
        };
        while (std::chrono::steady_clock::now() < start + 200ms ||
               (!toldBoth() && std::chrono::steady_clock::now() < start + 10s)) {
            const forms::AccessibilityCall call("characterRect");
        }
        EXPECT_EQ(told.AfterTold(2),
                  (std::vector<std::pair<std::string, bool>>{{"characterRect", false}, {"characterRect", true}}));
    }
    // With the loop running between the calls, each is a run of its own. The
    // bounds leave room for the thread to be kept off its core a while on a
    // loaded machine; taken as one run, the calls would pass both of them.
    Told quiet;
    {
        const forms::AccessibilityWatch watch(250ms, 500ms, quiet.Recorder());
        const auto until = std::chrono::steady_clock::now() + 1200ms;
        while (std::chrono::steady_clock::now() < until) {
            forms::NoteEventLoopRan();
            const forms::AccessibilityCall call("characterRect");
        }
    }
    forms::NoteEventLoopRan();
    const std::lock_guard lock(quiet.mutex);
    EXPECT_TRUE(quiet.calls.empty());
}

} // namespace
