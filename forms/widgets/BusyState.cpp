// SPDX-License-Identifier: MIT
#include "forms/widgets/BusyState.h"

namespace forms {

namespace {

// A count, not a flag: when one of two marks ends, 1 still means waiting.
int waits = 0;

} // namespace

bool WaitingWhileBusy() noexcept { return waits > 0; }

BusyMark::BusyMark() noexcept { ++waits; }

BusyMark::~BusyMark() { --waits; }

} // namespace forms
