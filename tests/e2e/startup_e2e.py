# SPDX-License-Identifier: MIT
"""Starts of the program that once failed or hung: a platform plugin that does
not exist, a huge stack limit, and a session bus that takes connections but
never answers.

Usage: startup_e2e.py CASE PROGRAM
  CASE      bogus-platform | huge-stack | silent-bus
  PROGRAM   the built ackermann-und-hofstadter executable

None of them has a session bus of its own: the program is to start without
one, or with the silent one. Every wait is bounded; the X server, the fake
bus and the program are always stopped on exit.
"""

import os
import re
import subprocess
import sys
import time

import session
from session import Failure, describe_exit, step, until

TOTAL_SECONDS = 100
CASES = ("bogus-platform", "huge-stack", "silent-bus")

# A session bus that takes every connection and never says a word.
SILENT_BUS = """
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(64)
print("listening", flush=True)
held = []
while True:
    held.append(server.accept()[0])
"""


def start_program(program, limits=":"):
    """Runs the shell command `limits` (ulimit ...), then the program; waits
    for its window; returns it and how long that took."""
    started = time.monotonic()
    app = session.launch(program, limits=limits, accessible=False)
    app.wait_for_main_window(30)
    return app, time.monotonic() - started


def idle_size(app):
    """The program's address space once it has come to rest: the same in
    five reads a tenth of a second apart."""
    sizes = []

    def at_rest():
        sizes.append(app.status("VmSize"))
        time.sleep(0.1)
        return len(sizes) >= 5 and sizes[-1] and all(s == sizes[-1] for s in sizes[-5:])

    until("the program to come to rest", 10, at_rest)
    return int(sizes[-1].split()[0])


def case_bogus_platform(program):
    step("QT_QPA_PLATFORM=bogus")
    try:
        result = subprocess.run([program], env=dict(os.environ, QT_QPA_PLATFORM="bogus"), timeout=20,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        raise Failure("the program still runs 20 s after its start on a platform that does not exist")
    print(result.stdout, end="")
    lines = result.stdout.splitlines()
    code = 128 - result.returncode if result.returncode < 0 else result.returncode
    if code != 1:
        raise Failure(f"the program ended with {describe_exit(code)}, expected exit code 1")
    if not lines or not lines[0].startswith("Das Programm braucht eine grafische Sitzung"):
        raise Failure("the first line is not the German one")
    if 'Could not find the Qt platform plugin "bogus"' not in result.stdout:
        raise Failure("Qt's reason is missing")
    if not any(re.match(r"Available platform plugins are: .*xcb", line) for line in lines):
        raise Failure("Qt's list of platform plugins is missing")
    if not re.search(r"„bogus“.*QT_QPA_PLATFORM=xcb", lines[-1]):
        raise Failure("the last line does not tell the way around the missing plugin")


def case_huge_stack(program):
    """With a stack limit of gigabytes every thread would be given that
    much; the idle program's address space stays that of the usual 8 MiB
    limit."""
    session.start_x_server(1280, 1024)
    app, seconds = start_program(program)
    usual = idle_size(app)
    print(f"usual stack limit: window after {seconds:.1f} s, idle VmSize {usual} KiB", flush=True)
    app.terminate()
    for limit in ("1000000", "30000000", "100000000", "unlimited"):
        app, seconds = start_program(program, f"ulimit -s {limit}")
        size = idle_size(app)
        print(f"ulimit -s {limit}: window after {seconds:.1f} s, idle VmSize {size} KiB", flush=True)
        if size >= usual + usual // 4:
            raise Failure(f"under ulimit -s {limit} the idle VmSize is {size} KiB, against {usual}")
        app.terminate()


def case_silent_bus(program):
    session.start_x_server(1280, 1024)
    path = os.path.join(session.work, "silent-bus")
    bus = session.start([sys.executable, "-c", SILENT_BUS, path], log="silent-bus")
    session.failure_logs.append("silent-bus")
    until("the silent bus to listen", 10,
          lambda: "listening" in session.read_log("silent-bus") or bus.poll() is not None)
    if bus.poll() is not None:
        raise Failure("the silent bus did not start")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"
    app, seconds = start_program(program)
    print(f"window after {seconds:.1f} s with a silent session bus", flush=True)
    if not re.search(r"^Der Sitzungsbus \(D-Bus\) antwortet nicht: .*Bildschirmleser", app.output(), re.M):
        raise Failure("the program does not say that it runs without the session bus")
    if seconds > 5:
        raise Failure(f"the window took {seconds:.1f} s, more than 5 s")
    app.terminate()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        print(f"usage: startup_e2e.py {'|'.join(CASES)} PROGRAM", file=sys.stderr)
        return 2
    case, program = sys.argv[1], os.path.abspath(sys.argv[2])
    session.begin("startup-e2e", tools=("Xvfb", "xdotool", "xwininfo"))
    {"bogus-platform": case_bogus_platform, "huge-stack": case_huge_stack,
     "silent-bus": case_silent_bus}[case](program)
    print(f"PASS {case}")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
