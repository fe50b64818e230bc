# SPDX-License-Identifier: MIT
"""The signals that ask a program to end (TERM, HUP, INT, QUIT) end this one as
closing its window does: exit code 0, and the taskbar entry's progress, heard
on a session bus of this test's own, ends hidden.

Usage: signals_e2e.py CASE PROGRAM
  CASE      during-calculation: INT, QUIT, TERM and HUP, each while A(4, 1)
            shows its progress; at-start: TERM 5 ms, 20 ms and 200 ms after
            the start
  PROGRAM   the built ackermann-und-hofstadter executable

Every wait is bounded; the bus, the listener, the X server and the program
are always stopped on exit.
"""

import os
import re
import signal
import sys
import time

import session
from session import Failure, describe_exit, step, until

TOTAL_SECONDS = 110
CASES = ("during-calculation", "at-start")
# Every signal at its default action, whatever the test was started with (a
# shell's job in the background ignores INT and QUIT).
DEFAULT_SIGNALS = ("env", "--default-signal=INT,QUIT,TERM,HUP")


def case_during_calculation(program, pyatspi, listener):
    for name in ("INT", "QUIT", "TERM", "HUP"):
        step(f"SIG{name} while A(4, 1) shows its progress")
        app = session.start_window(pyatspi, program, prefix=DEFAULT_SIGNALS)
        app.places.select_all_and_type("n", "4")
        app.places.select_all_and_type("m", "1")
        app.places.click("Berechnen", session.PANELS[0])
        until("the progress to be shown", 20, lambda: listener.last_visible() == "true", interval=0.1)
        os.kill(app.pid, getattr(signal, f"SIG{name}"))
        code = app.wait_for_exit(5, f"SIG{name} during a calculation")
        if code != 0:
            raise Failure(f"SIG{name} during a calculation: the program ended with {describe_exit(code)}")
        if listener.last_visible() != "false":
            raise Failure(f"SIG{name} during a calculation: the last update left the progress shown")
        print(f"SIG{name}: exit code 0, progress hidden", flush=True)


class CaughtWatch:
    """Tells, as soon as the program (not the tools that start it) catches
    SIGTERM, the number of its threads at that moment. Each look costs two
    system calls and no process, so that the look comes close after the
    moment even on a loaded machine."""

    def __init__(self, app, program):
        self.exe = f"/proc/{app.pid}/exe"
        self.program = os.path.realpath(program)
        self.status = os.open(f"/proc/{app.pid}/status", os.O_RDONLY)

    def threads(self):
        """The number of threads once SIGTERM is caught; None before."""
        try:
            # The starting tools (this test's own child before its exec
            # among them) catch SIGTERM too: only the program counts. Its
            # status is read after it is known to be the program.
            if os.readlink(self.exe) != self.program:
                return None
            text = os.pread(self.status, 4096, 0).decode()
        except OSError:
            return None
        caught = re.search(r"^SigCgt:\s*([0-9a-f]+)", text, re.M)
        if caught is None or not int(caught.group(1), 16) & (1 << (signal.SIGTERM - 1)):
            return None
        return int(re.search(r"^Threads:\s*([0-9]+)", text, re.M).group(1))

    def close(self):
        os.close(self.status)


def case_at_start(program, listener):
    """A signal is the program's to answer from the moment its own code
    runs; before, while the system loads its libraries, it ends it as any
    program."""
    step("the program catches SIGTERM before it starts any thread")
    # Seen caught while it has one thread, it caught it before any other
    # started. A look that comes late, as on a machine busy with other
    # tests, sees more threads and proves nothing: the start is tried again,
    # a few times; a program that catches it late is never seen so.
    seen = []
    for _ in range(5):
        app = session.launch(program, accessible=False, prefix=DEFAULT_SIGNALS)
        watch = CaughtWatch(app, program)
        deadline = time.monotonic() + 10
        # Polled without a pause: the moment it is caught is the one to see.
        while (threads := watch.threads()) is None:
            if time.monotonic() > deadline:
                raise Failure("the program never caught SIGTERM")
        watch.close()
        seen.append(threads)
        app.process.terminate()
        code = app.wait_for_exit(5, "SIGTERM as soon as it was caught")
        if code != 0:
            raise Failure(f"SIGTERM as soon as it was caught: the program ended with {describe_exit(code)}")
        if threads == 1:
            break
    if seen[-1] != 1:
        raise Failure(f"the program was seen to catch SIGTERM only once it had {seen} threads, in {len(seen)} starts")
    print(f"caught with 1 thread (threads seen in each start: {seen}); SIGTERM then: exit code 0", flush=True)

    for delay in (0.005, 0.02, 0.2):
        step(f"SIGTERM {delay} s after the start")
        app = session.launch(program, accessible=False, prefix=DEFAULT_SIGNALS)
        watch = CaughtWatch(app, program)
        time.sleep(delay)
        caught = watch.threads() is not None
        watch.close()
        app.process.terminate()
        code = app.wait_for_exit(5, f"SIGTERM {delay} s after its start")
        if code == 143 and not caught:
            print(f"SIGTERM after {delay} s came while the libraries still loaded: {describe_exit(code)}", flush=True)
            continue
        if code != 0:
            raise Failure(f"SIGTERM {delay} s after the start: the program ended with {describe_exit(code)}")
        print(f"SIGTERM after {delay} s: exit code 0", flush=True)
    if listener.last_visible() == "true":
        raise Failure("a start ended by SIGTERM left progress shown")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        print(f"usage: signals_e2e.py {'|'.join(CASES)} PROGRAM", file=sys.stderr)
        return 2
    case, program = sys.argv[1], os.path.abspath(sys.argv[2])
    session.begin("signals-e2e", tools=("Xvfb", "xdotool", "xclip", "xwininfo", "dbus-daemon", "dbus-monitor",
                                        "dbus-send"))
    session.start_session_bus()
    listener = session.LauncherListener()
    session.start_x_server(1280, 1024)
    if case == "during-calculation":
        case_during_calculation(program, session.start_accessibility(), listener)
    else:
        case_at_start(program, listener)
    print(f"PASS {case}")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
