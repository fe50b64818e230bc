# SPDX-License-Identifier: MIT
"""A close and Escape land at once while a calculation runs on a machine under
full load: as many busy processes beside the program as twice the cores. Ten
times Q(46) is started and its window closed at a different moment of the
calculation: each time the program exits 0 within 1 s. Ten times A(4, 1) is
started and Escape pressed: each time the calculation ends within 0.5 s.

Usage: busy_e2e.py PROGRAM WM_CLOSE
  PROGRAM   the built ackermann-und-hofstadter executable
  WM_CLOSE  the helper that sends WM_DELETE_WINDOW (the close box)

The controls' places are read over the accessibility bus from a start before
the load; the starts under load run without the accessibility bridge, as a
user's mostly do, so that what is measured is the program's own answer. A
calculation is seen running by its threads: the program names them
"Berechnung". Every wait is bounded; the load, the X server and the program
are always stopped on exit.
"""

import os
import subprocess
import sys
import time

import session
from session import Failure, step, xdotool

TOTAL_SECONDS = 150
ROUNDS = 10
CLOSE_BOUND_MS = 1000
ESCAPE_BOUND_MS = 500
A, Q = session.PANELS


def wait_ms(bound, condition):
    """Polls condition every few milliseconds for up to `bound` ms more than
    asked; returns whether it held and the milliseconds it took."""
    started = time.monotonic()
    while True:
        waited = int((time.monotonic() - started) * 1000)
        if condition():
            return True, waited
        if waited > bound:
            return False, waited
        time.sleep(0.01)


def main():
    if len(sys.argv) != 3:
        print("usage: busy_e2e.py PROGRAM WM_CLOSE", file=sys.stderr)
        return 2
    program, wm_close = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    session.begin("busy-e2e", tools=("Xvfb", "xdotool", "xclip", "xwininfo", "dbus-daemon"))
    pyatspi = session.start_desktop(1920, 1080)

    step("the controls' places, read over the accessibility bus before the load")
    probe = session.start_window(pyatspi, program)
    offsets = probe.layout.offsets()
    probe.terminate()

    def start_program():
        return session.start_window(None, program, offsets=offsets, seconds=30)

    def start_calculation(app, what, button):
        """Clicks the button and waits until the calculation runs. A click
        that comes while the last one is still ending is held back, as all
        input then is; it is made again."""
        for _ in range(5):
            app.places.click("Berechnen", button)
            if wait_ms(3000, app.calculation_running)[0]:
                return
        raise Failure(f"{what} did not start after 5 clicks")

    cores = os.cpu_count() or 1
    step(f"loading the machine with {2 * cores} busy processes")
    load = [session.start(["sh", "-c", "while :; do :; done"]) for _ in range(2 * cores)]

    closes, stopped = [], []
    for round_ in range(1, ROUNDS + 1):
        step(f"close {round_} of {ROUNDS} during Q(46)")
        app = start_program()
        app.places.select_all_and_type("x", "46")
        start_calculation(app, "Q(46)", Q)
        # Each round closes at another moment: as the workers start, and later.
        time.sleep((round_ - 1) % 5 * 0.2)
        if not app.running():
            raise Failure("the program ended during Q(46)")
        if not app.calculation_running():
            raise Failure("Q(46) ended on its own before the close")
        subprocess.run([wm_close, app.main], timeout=10, check=True)
        closed_at = time.monotonic()
        # How long the calculation took to end, and then the program.
        stopped.append(wait_ms(CLOSE_BOUND_MS, lambda: not app.calculation_running())[1])
        wait_ms(CLOSE_BOUND_MS, lambda: not app.running())
        waited = int((time.monotonic() - closed_at) * 1000)
        if waited > CLOSE_BOUND_MS:
            raise Failure(f"the program still runs {waited} ms after its window was closed during Q(46)")
        code = app.wait_for_exit(5, "its window was closed during Q(46)")
        if code != 0:
            raise Failure(f"the program exited with {session.describe_exit(code)} after a close during Q(46)")
        closes.append(waited)
    print(f"closes under load ended Q(46) after (ms): {' '.join(map(str, stopped))}")
    print(f"and the program after (ms): {' '.join(map(str, closes))}")

    step(f"Escape during A(4, 1), {ROUNDS} times")
    app = start_program()
    app.places.select_all_and_type("n", "4")
    app.places.select_all_and_type("m", "1")
    escapes = []
    for round_ in range(1, ROUNDS + 1):
        start_calculation(app, "A(4, 1)", A)
        time.sleep((round_ - 1) % 5 * 0.2)
        if not app.calculation_running():
            raise Failure("A(4, 1) ended on its own before Escape")
        xdotool("key", "Escape")
        ended, waited = wait_ms(ESCAPE_BOUND_MS, lambda: not app.calculation_running())
        if not ended:
            raise Failure(f"A(4, 1) still runs {waited} ms after Escape (round {round_})")
        escapes.append(waited)
    print(f"Escape under load ended A(4, 1) after (ms): {' '.join(map(str, escapes))}")
    if not app.running():
        raise Failure("the program ended after the Escapes")
    for process in load:
        session.stop(process)
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
