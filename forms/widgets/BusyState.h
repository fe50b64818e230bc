// SPDX-License-Identifier: MIT
#pragma once

namespace forms {

// True while a WaitWhileBusy (Busy.h) runs on the window's thread. A button's
// click then starts no handler, so that nothing can start a second
// calculation inside the first, nor open an error box inside the wait.
bool WaitingWhileBusy() noexcept;

// Counts as a wait while it lives; window's thread only.
class BusyMark {
public:
    BusyMark() noexcept;
    ~BusyMark();

    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
};

} // namespace forms
