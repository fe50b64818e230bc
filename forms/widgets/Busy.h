#pragma once

#include "forms/widgets/BusyState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class QObject;

namespace forms {

// The end of work that runs on a thread of its own, as the window's thread
// learns of it. Made on the window's thread before the work starts, so that an
// end that comes before anyone waits is kept; it must outlive the work's call
// of Signal.
class WorkEnd {
public:
    WorkEnd();
    ~WorkEnd();

    WorkEnd(const WorkEnd&) = delete;
    WorkEnd& operator=(const WorkEnd&) = delete;

    // Called on the work's thread once it has ended: wakes the wait.
    void Signal() noexcept;

    bool Ended() const noexcept { return ended_.load(std::memory_order_acquire); }

    // Blocks the calling thread until Signal, at most `timeout`; true once ended.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    friend void WaitWhileBusy(WorkEnd& end, const std::function<void()>& cancel, const std::function<void()>& tick);

    std::mutex mutex_;
    std::condition_variable signalled_;
    std::atomic<bool> ended_{false};
    // Lives on the window's thread; Signal posts it an event that ends the
    // wait's event loop.
    std::unique_ptr<QObject> waker_;
    // The wait's event loop while it runs; touched on the window's thread only.
    QEventLoop* loop_ = nullptr;
};

// Least time between two calls of a wait's `tick`: often enough for a figure
// that changes to look alive, seldom enough to stay readable and cheap.
inline constexpr std::chrono::milliseconds kBusyTick{250};

// Waits, inside an event handler, until `end` is signalled, and returns only
// then. The window's thread meanwhile runs an event loop that the end wakes:
// the windows paint, and a screen reader's calls and the accessibility bridge's
// keys are answered at once. What would act on a window or its controls is held
// back at the windows, whatever its source: input, shortcuts and drops are
// dropped, text fields keep their texts, and no button starts a handler
// (WaitingWhileBusy). Escape calls `cancel`, and a request to close a window
// calls `cancel` and closes that window once the wait is over.
//
// Work that ends within about 50 ms is waited for without any of that: no busy
// cursor, no event handled, no tick. Otherwise `tick` is called on the waiting
// thread when the busy cursor appears and then every kBusyTick, for showing how
// far the work has come. An error that `tick` raises cancels the work and is
// raised again once the work has ended. The cursor, the held controls and every
// filter are restored however the wait ends.
void WaitWhileBusy(WorkEnd& end, const std::function<void()>& cancel, const std::function<void()>& tick = {});

} // namespace forms
