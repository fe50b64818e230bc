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

} // namespace forms
