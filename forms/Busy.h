#pragma once

#include <chrono>
#include <functional>

namespace forms {

// Waits, inside an event handler, for work that runs elsewhere, while the
// windows keep painting and show the busy cursor. Input is not acted on in the
// meantime, except that Escape calls `cancel`, and a request to close a window
// calls `cancel` and closes that window once the wait is over.
//
// `finished(timeout)` waits at most `timeout` and says whether the work is done.
void WaitWhileBusy(const std::function<bool(std::chrono::milliseconds)>& finished, const std::function<void()>& cancel);

// Least time between two calls of a wait's `tick`: often enough for a figure
// that changes to look alive, seldom enough to stay readable and cheap.
inline constexpr std::chrono::milliseconds kBusyTick{250};

// The same, and `tick` is called on the waiting thread when the busy cursor
// appears and then at most every kBusyTick while the wait lasts, for showing
// how far the work has come. Work that ends before the busy cursor would
// appear never ticks.
void WaitWhileBusy(const std::function<bool(std::chrono::milliseconds)>& finished, const std::function<void()>& cancel,
                   const std::function<void()>& tick);

} // namespace forms
