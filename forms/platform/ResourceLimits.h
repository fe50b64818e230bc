#pragma once

#include <cstddef>

namespace forms {

// The open files the program needs at its most, measured: the window with
// the error box open and a calculation running, on a session bus with the
// accessibility bus, uses 19 handles (/proc/PID/fd), and the X connection,
// fontconfig's caches and Qt's wake-ups have no fallback when one more
// cannot be had (a window that never paints, or GLib's abort). Some room
// above it for the desktop's libraries.
inline constexpr std::size_t kLeastOpenFiles = 32;

// The soft limit of open files (ulimit -n) raised to the hard one, as
// desktop programs do: nothing of the program opens files by the thousand,
// and a small soft limit would fail it where the system allows plenty. A
// hard limit below kLeastOpenFiles ends the program here with one German
// line that names it, and exit code 1.
void RaiseOpenFileLimitOrEnd();

// The threads the window needs of the process limit (ulimit -u), measured
// (/proc/PID/task): the window thread, Qt's X11 reader and its D-Bus thread,
// and the thread of a calculation.
inline constexpr std::size_t kLeastThreads = 4;

// Where the process limit applies to this user, whether kLeastThreads can
// run at all, tried by starting the missing ones for a moment; if not, ends
// the program with one German line that names the limit, and exit code 1,
// instead of hanging where Qt waits for a thread of its own that never
// started (the session bus's), or refusing every calculation.
void HaveTheThreadsOrEnd();

} // namespace forms
