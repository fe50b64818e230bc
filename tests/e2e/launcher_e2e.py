# SPDX-License-Identifier: MIT
"""The taskbar entry's progress as a shell sees it: a listener on a session bus
of this test's own records every com.canonical.Unity.LauncherEntry Update
while a long calculation runs, and the progress it announced must rise and
end hidden.

Usage:
  launcher_e2e.py driver DRIVER
      DRIVER is progress_driver: the program's window and calculation seam
      with a calculation that counts its calls at a steady pace.
  launcher_e2e.py window PROGRAM progress|none
      PROGRAM is the built program, in its own Xvfb: A(4, 1) is started with
      the mouse and the keyboard and stopped with Escape once its progress
      has risen. "progress": it must announce rising progress and then hide
      it; "none": it must announce nothing within a few seconds (as long as
      it has no exact count of the calls, it shows no progress at all).

Every wait is bounded; the bus, the listener, the X server and the program
are always stopped on exit.
"""

import os
import subprocess
import sys
import time

import session
from session import Failure, step, until, xdotool

TOTAL_SECONDS = 100
DRIVER_ID = "de.example.ProgressDriver"
USAGE = "usage: launcher_e2e.py driver DRIVER | window PROGRAM progress|none"
# How long a program that has no count of its calls is watched for progress.
SILENT_SECONDS = 4


def run_driver(driver):
    step("a calculation of two seconds through the window's calculation seam")
    with open(session.log_path("app"), "wb") as out, open(session.log_path("app-errors"), "wb") as errors:
        process = session.start([driver, DRIVER_ID, "2"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                stdout=out, stderr=errors)
        try:
            code = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("the driver still runs after 60 s")
    if code != 0:
        raise Failure(f"the driver failed with {session.describe_exit(128 - code if code < 0 else code)}")
    if session.read_log("app").splitlines()[:1] != ["42"]:
        raise Failure("the driver's result is not 42")
    return f"application://{DRIVER_ID}.desktop"


def run_window(program, listener, expect):
    session.start_x_server(1280, 1024)
    pyatspi = session.start_accessibility()
    step("starting the program")
    app = session.start_window(pyatspi, program)

    step("A(4, 1), stopped with Escape once its progress has risen")
    app.places.select_all_and_type("n", "4")
    app.places.select_all_and_type("m", "1")
    app.places.click("Berechnen", session.PANELS[0])
    if expect == "progress":
        def shown():
            return [float(p) for _, p, v in listener.updates() if v == "true"]

        until("progress to be announced", 20, shown, interval=0.1)
        until("the announced progress to rise", 20, lambda: (lambda p: len(p) >= 2 and p[-1] > p[0])(shown()),
              interval=0.1)
    else:
        time.sleep(SILENT_SECONDS)
    xdotool("key", "Escape")
    until("A(4, 1) to end after Escape", 10, lambda: not app.calculation_running() or not app.running())
    if not app.running():
        raise Failure("the program ended after Escape")
    session.stop(app.process)
    return ""


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("driver", "window"):
        print(USAGE, file=sys.stderr)
        return 2
    mode, target = sys.argv[1], os.path.abspath(sys.argv[2])
    expect = sys.argv[3] if len(sys.argv) == 4 else "progress"
    if expect not in ("progress", "none"):
        print(USAGE, file=sys.stderr)
        return 2
    tools = ("dbus-daemon", "dbus-monitor", "dbus-send") + (("Xvfb", "xdotool", "xclip", "xwininfo")
                                                            if mode == "window" else ())
    session.begin("launcher-e2e", tools=tools)
    session.failure_logs.append("app-errors")
    session.start_session_bus()
    listener = session.LauncherListener()

    expected_uri = run_driver(target) if mode == "driver" else run_window(target, listener, expect)

    # --- what the listener heard ----------------------------------------------------
    heard = listener.all_in()
    for update in heard:
        print("    " + " ".join(update))
    if mode == "window" and expect == "none":
        if heard:
            raise Failure("the program announced progress without an exact count of its calls")
        return 0

    if len(heard) < 3:
        raise Failure(f"heard {len(heard)} updates, expected the progress to be announced a few times and then hidden")
    if heard[-1][2] != "false":
        raise Failure(f"the last update does not hide the progress: {' '.join(heard[-1])}")
    previous = -1.0
    for uri, progress, visible in heard:
        if not (uri.startswith("application://") and uri.endswith(".desktop")):
            raise Failure(f"not a desktop entry's URI: {uri}")
        if expected_uri and uri != expected_uri:
            raise Failure(f"URI {uri}, expected {expected_uri}")
        if visible != "true":
            continue
        value = float(progress)
        if not 0 <= value <= 1:
            raise Failure(f"progress {progress} is outside 0..1")
        if value < previous:
            raise Failure(f"progress fell from {previous} to {progress}")
        previous = value
    first = float(heard[0][1]) if heard[0][1] != "-" else 0.0
    if not previous > first:
        raise Failure(f"progress did not rise: from {heard[0][1]} to {previous}")
    if sum(1 for update in heard if update[2] == "true") != len(heard) - 1:
        raise Failure("the progress was hidden before the end")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
