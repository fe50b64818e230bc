// SPDX-License-Identifier: MIT
#include "forms/accessible/AccessibilityWatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace forms {

namespace {

// What the window thread publishes of its calls: how deep it is in them, how
// many it has begun, and a number for each run of them, calls that follow
// each other without the event loop running in between: a loop over
// questions inside Qt's bridge (a range's extents asked character by
// character) is one run, however short each call. Atomics of their own, so
// that the calls never wait for the watch, and the watch never for a call.
std::atomic<int> depth{0};
std::atomic<unsigned long long> begun{0};
std::atomic<unsigned long long> serial{0};
std::atomic<bool> loopRan{true};
std::atomic<const char*> current{nullptr};

} // namespace

// Only the window thread writes them, so each is a plain load and store,
// no locked instruction: Qt's bridge may ask billions of questions in a row,
// and the marks must cost next to nothing. The watch only reads.
constexpr auto kRelaxed = std::memory_order_relaxed;

AccessibilityCall::AccessibilityCall(const char* name) {
    const int outer = depth.load(kRelaxed);
    depth.store(outer + 1, kRelaxed);
    if (outer == 0) {
        current.store(name, kRelaxed);
        if (loopRan.load(kRelaxed)) {
            loopRan.store(false, kRelaxed);
            serial.store(serial.load(kRelaxed) + 1, kRelaxed);
        }
    }
    begun.store(begun.load(kRelaxed) + 1, kRelaxed);
}

AccessibilityCall::~AccessibilityCall() { depth.store(depth.load(kRelaxed) - 1, kRelaxed); }

void NoteEventLoopRan() noexcept { loopRan.store(true, kRelaxed); }

struct AccessibilityWatch::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

AccessibilityWatch::AccessibilityWatch(std::chrono::milliseconds report, std::chrono::milliseconds giveUp, Act act)
    : state_(new State) {
    // A call is timed from the first look that finds it running, so the
    // times it is told after are at most one interval late.
    const auto interval = std::clamp(report / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    state_->thread = std::thread([state = state_, report, giveUp, interval, act = std::move(act)] {
        unsigned long long seen = 0;
        unsigned long long begunSeen = 0;
        std::chrono::steady_clock::time_point since;
        bool reported = false;
        bool givenUp = false;
        std::unique_lock lock(state->mutex);
        while (!state->wake.wait_for(lock, interval, [state] { return state->stop; })) {
            const unsigned long long now = serial.load();
            // Busy with accessibility: inside a call, or between the calls
            // of a run that goes on (more have begun since the last look and
            // the event loop has not run meanwhile). A window thread held up
            // elsewhere after a call begins none.
            const unsigned long long begunNow = begun.load();
            const bool inRun = !loopRan.load() && begunNow != begunSeen;
            begunSeen = begunNow;
            if (depth.load() == 0 && !inRun) {
                seen = 0;
                continue;
            }
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
                reported = givenUp = false;
                continue;
            }
            const auto lasted = std::chrono::steady_clock::now() - since;
            if (!reported && lasted >= report) {
                reported = true;
                act(current.load(), false);
            }
            if (!givenUp && lasted >= giveUp) {
                givenUp = true;
                act(current.load(), true);
            }
        }
    });
}

AccessibilityWatch::~AccessibilityWatch() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    state_->thread.join();
    delete state_;
}

namespace {

// write(2) only: the window thread may be stuck holding any lock, stdio's
// included.
void Say(const char* first, const char* name, const char* rest) {
    for (const char* part : {first, name != nullptr ? name : "?", rest}) {
        const std::size_t size = std::strlen(part);
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = ::write(STDERR_FILENO, part + done, size - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }
}

} // namespace

// The bounds as the messages below tell them.
static_assert(kAccessibilityReport == std::chrono::seconds(5) && kAccessibilityGiveUp == std::chrono::seconds(60));

namespace {

// What the program's watch does: tells of a call that lasts, and ends the
// program when one will not end.
void TellOrEnd(const char* name, bool givenUp) {
    if (!givenUp) {
        Say("Eine Anfrage eines Bildschirmlesers (", name, ") läuft seit 5 s; so lange antwortet das Fenster nicht.\n");
        return;
    }
    Say("Eine Anfrage eines Bildschirmlesers (", name,
        ") ist nach 60 s nicht fertig; das Programm endet, da sein Fenster nie wieder antworten würde.\n");
    std::_Exit(1);
}

} // namespace

void StartAccessibilityWatch() {
    // Never destroyed: it watches until the process ends, however it ends.
    // Where no thread can be had (ulimit -u), the program runs unwatched.
    static const AccessibilityWatch* const watch = []() -> const AccessibilityWatch* {
        try {
            return new AccessibilityWatch(kAccessibilityReport, kAccessibilityGiveUp, &TellOrEnd);
        } catch (const std::system_error&) {
            return nullptr;
        }
    }();
    (void)watch;
}

} // namespace forms
