# SPDX-License-Identifier: MIT
"""Start-up of the program against a bare Qt window with the same eleven
controls built in code (bare_window), both from the same build: the time
from starting the process to its first mapped window, and the resident
memory half a second later. They run in turn, RUNS times each, in a private
Xvfb server without a window manager, started by the end-to-end tests'
harness; the medians and their ratios close the output. A benchmark, not a
test: the figures depend on the machine.

Usage: bench/startup/startup_bench.py [BUILD_DIR [RUNS]]   (default build/ci, 15)
  BUILD_DIR  a build with the benchmarks (the ci preset's; the release
             preset builds none)
  CPU        (environment) a processor to pin both to (default: none); pin
             only to an idle one.
"""

import os
import statistics
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import session  # noqa: E402
from session import Failure  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "ci")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    program = os.path.join(build, "app", "ackermann-und-hofstadter")
    bare = os.path.join(build, "bench", "bare_window")
    timer = os.path.join(build, "bench", "map_timer")
    for path in (program, bare, timer):
        if not os.access(path, os.X_OK):
            raise Failure(f"missing {path}: build {build} first")
    pin = ["taskset", "-c", os.environ["CPU"]] if os.environ.get("CPU") else []

    session.begin("startup-bench", tools=("Xvfb",))
    session.start_x_server(1920, 1080)
    os.environ["QT_QPA_PLATFORM"] = "xcb"

    def measure(target):
        # map_timer prints the milliseconds to the first map and the resident KiB.
        done = subprocess.run(pin + [timer, "500", target], capture_output=True, text=True,
                              timeout=max(1, session.remaining()))
        if done.returncode != 0:
            raise Failure(f"{timer} could not time {target}: {done.stderr.strip()}")
        milliseconds, resident = done.stdout.split()[:2]
        return float(milliseconds), float(resident)

    # One run each first, not counted: it fills the page cache.
    measure(program)
    measure(bare)
    timed = {program: [], bare: []}
    for _ in range(runs):
        for target in (program, bare):
            timed[target].append(measure(target))

    def figures(target):
        times = [time for time, _ in timed[target]]
        # On a busy machine the fastest run is the one least disturbed by others.
        return (statistics.median(times), min(times),
                statistics.median(resident for _, resident in timed[target]) / 1024)

    ours, theirs = figures(program), figures(bare)
    print(f"{str(runs) + ' runs each':<14} {'to map, median ms':>18} {'to map, fastest ms':>18} "
          f"{'resident, median MiB':>18}")
    print(f"{'program':<14} {ours[0]:18.1f} {ours[1]:18.1f} {ours[2]:18.1f}")
    print(f"{'bare window':<14} {theirs[0]:18.1f} {theirs[1]:18.1f} {theirs[2]:18.1f}")
    print(f"{'ratio':<14} {ours[0] / theirs[0]:18.2f} {ours[1] / theirs[1]:18.2f} {ours[2] / theirs[2]:18.2f}")
    return 0


session.run(main, seconds=600)
