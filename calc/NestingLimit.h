// SPDX-License-Identifier: MIT
#pragma once

namespace calc {

// How deep a calculation may nest: the outermost call is level 1, every call it
// makes is one level deeper. A call that would go past it ends the calculation
// with EStackOverflow. The value is fixed, so the same inputs fail on every
// compiler, optimisation level and sanitizer; A(5, 0) needs 65,537 levels and
// must complete, A(3, 14) needs 131,071 and Q(100000) 99,999 and must fail.
inline constexpr int kNestingLimit = 87'000;

} // namespace calc
