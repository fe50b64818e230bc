// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace forms {

// The open files the program needs at its most, measured (/proc/PID/fd):
// 15, standard files included, with the error box open and A(4, 1) or Q(60)
// running, on a session bus and an accessibility bus; 11 without a bus. The
// X connection, fontconfig and Qt's wake-ups have no fallback when one more
// cannot be had: at 10 the window stayed black and deaf, at 8 GLib aborted.
// About twice that, for what a desktop adds (input methods, portals).
inline constexpr std::size_t kLeastOpenFiles = 32;

// The soft limit of open files (ulimit -n) raised to the hard one, as
// desktop programs do: nothing of the program opens files by the thousand,
// and a small soft limit would fail it where the system allows plenty. A
// hard limit below kLeastOpenFiles ends the program here with one German
// line that names it, and exit code 1.
void RaiseOpenFileLimitOrEnd();

// The threads the program needs of the process limit (ulimit -u) to start
// and to calculate: at rest the window thread, Qt's X11 reader
// (QXcbEventQueue) and its D-Bus thread (QDBusConnection), the watch of the
// accessibility calls; for a calculation the sampler of its depth, its own
// thread and, while it starts, the threads it keeps for others (three: Qt
// 6.4's two painting threads, PaintingThreads.h, and one more). Measured as a
// user that runs nothing else: under ulimit -u 8 the window came up and
// refused A(4, 1), under 9 it calculated. Q asks for more where they can be
// had.
inline constexpr std::size_t kLeastThreads = 9;

// Where the process limit applies to this user, whether kLeastThreads can
// run at all, tried by starting the missing ones for a moment; if not, ends
// the program with one German line that names the limit, and exit code 1,
// instead of hanging where Qt waits for a thread of its own that never
// started (the session bus's, at ulimit -u 1 and 2), or where a painting
// waits for a painting thread. Before Qt's application object.
void HaveTheThreadsOrEnd();

} // namespace forms
