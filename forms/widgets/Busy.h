// SPDX-License-Identifier: MIT
#pragma once

#include "forms/widgets/BusyState.h"

#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;
class QObject;

namespace forms {

// Wakes the window's thread when work on a thread of its own has ended. Made
// on the window's thread before the work starts; it must outlive the work's
// call of Wake. It keeps no end of its own: whether the work has ended is the
// work's to tell (WaitWhileBusy's `ended`), a calculation's with its result.
class EndWaker {
public:
    EndWaker();
    ~EndWaker();

    EndWaker(const EndWaker&) = delete;
    EndWaker& operator=(const EndWaker&) = delete;

    // Called on the work's thread once it has ended: wakes the wait.
    void Wake() noexcept;

private:
    friend void WaitWhileBusy(EndWaker& waker, const std::function<bool(std::chrono::milliseconds)>& ended,
                              const std::function<void()>& cancel, const std::function<void()>& tick);

    // Lives on the window's thread; Wake posts it an event that ends the
    // wait's event loop.
    std::unique_ptr<QObject> waker_;
    // The wait's event loop while it runs; touched on the window's thread only.
    QEventLoop* loop_ = nullptr;
};

// Least time between two calls of a wait's `tick`: often enough for a figure
// that changes to look alive, seldom enough to stay readable and cheap.
inline constexpr std::chrono::milliseconds kBusyTick{250};

// Waits, inside an event handler, until the work has ended, and returns only
// then: `ended` blocks for at most the time it is given and says whether the
// work has ended by then; the work calls `waker`'s Wake once it has. The window's thread meanwhile runs an event loop
// that the end wakes: the windows paint, and a screen reader's calls and the accessibility bridge's keys are answered
// at once. What would act on a window or its controls is held back at the windows, whatever its source: input,
// shortcuts and drops are dropped, text fields keep their texts, and no button starts a handler (WaitingWhileBusy).
// Escape calls `cancel`, and a request to close a window calls `cancel` and closes that window once the wait is over.
//
// Work that ends within about 50 ms is waited for without any of that: no busy
// cursor, no event handled, no tick. Otherwise `tick` is called on the waiting
// thread when the busy cursor appears and then every kBusyTick, for showing how
// far the work has come. An error that `tick` raises cancels the work and is
// raised again once the work has ended. The cursor, the held controls and every
// filter are restored however the wait ends.
void WaitWhileBusy(EndWaker& waker, const std::function<bool(std::chrono::milliseconds)>& ended,
                   const std::function<void()>& cancel, const std::function<void()>& tick = {});

} // namespace forms
