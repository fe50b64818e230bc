"""What the end-to-end tests written in Python share: the processes they
start, each stopped at the end however the test ends (those a D-Bus session
starts on demand too, adopted through a child subreaper), bounded waits, a
private X server and D-Bus session, and the run itself with its verdict.

    import session
    session.total_seconds = 60
    ...
    session.run(main, on_failure)
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1

started = []  # every process the test started, newest last
work = None  # the scratch folder, removed at the end
start_time = time.monotonic()
total_seconds = 60  # the bound of the whole run


class Failure(Exception):
    pass


# What the session that runs a test may have set and the program is not to
# see: another display, another bus, a scaling, a style, accessibility
# switched off.
SESSION_VARIABLES = ("WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_ACCESSIBILITY",
                     "NO_AT_BRIDGE")


def isolated_environment(runtime, *others):
    """Removes SESSION_VARIABLES and `others` from this process's
    environment and sets XDG_RUNTIME_DIR to `runtime`."""
    for variable in SESSION_VARIABLES + others:
        os.environ.pop(variable, None)
    os.environ["XDG_RUNTIME_DIR"] = runtime


def step(text):
    print(f"--- {text}", flush=True)


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start(args, **kwargs):
    process = subprocess.Popen(args, preexec_fn=die_with_parent, **kwargs)
    started.append(process)
    return process


def children():
    """The ids of the test's living child processes, adopted ones too."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            # Bytes: a process's name need not be text.
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].decode().split()
        except OSError:
            continue
        if fields[1] == me and fields[0] != "Z":
            found.append(int(entry))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def cleanup():
    for process in reversed(started):
        if process.poll() is None:
            process.terminate()
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        reap()
        if not children():
            break
        time.sleep(0.05)
    for pid in children():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for process in started:
        try:
            process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
    reap()
    if work is not None:
        shutil.rmtree(work, ignore_errors=True)


def remaining():
    left = start_time + total_seconds - time.monotonic()
    if left <= 0:
        raise Failure(f"the run took longer than {total_seconds} s")
    return left


def until(what, seconds, condition):
    """Polls condition (pumping the accessibility events) until it returns
    something true, and returns that."""
    deadline = time.monotonic() + min(seconds, remaining())
    while True:
        pump()
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        time.sleep(0.02)


def pump():
    pass  # a test that listens to the accessibility bus puts its own here


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], timeout=10, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def start_x_server(width=1920, height=1080):
    """The end-to-end scripts' own Xvfb start (harness.sh), run as a program:
    a private X server at 96 dots per inch; returns its display once the
    server accepts connections."""
    harness = os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness.sh")
    xvfb = start(["bash", harness, "--xvfb", str(width), str(height)], stdout=subprocess.PIPE,
                 stderr=subprocess.PIPE)
    display = xvfb.stdout.readline().decode().strip()
    if not display.startswith(":"):
        raise Failure(f"Xvfb did not start: {xvfb.stderr.read().decode().strip()}")
    return display


def start_session_bus():
    bus = start(["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1"],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    address = bus.stdout.readline().decode().strip()
    if not address:
        raise Failure("dbus-daemon reported no address")
    return address


def adopt_orphans():
    """Processes that the test's children leave behind come to the test, so
    that they can be stopped with the rest."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)


def _on_signal(number, _frame):
    raise SystemExit(128 + number)


def run(main, on_failure=None):
    """Runs main() and exits with its code, or 1 on a Failure, after
    on_failure() has shown what helps and every process is stopped."""
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _on_signal)
    code = 1
    try:
        code = main()
        print(f"PASS ({time.monotonic() - start_time:.1f} s)")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if on_failure is not None:
            on_failure()
    finally:
        cleanup()
    sys.exit(code)
