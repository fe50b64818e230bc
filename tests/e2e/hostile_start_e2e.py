# SPDX-License-Identifier: MIT
"""The program started and run as a hostile environment would: its end
requests (TERM, HUP, INT, QUIT) are carried out wherever it is stuck, its
standard files closed, too few open files, threads or file size allowed, and
the X server gone. One case a run, each in a private X server.

Usage: hostile_start_e2e.py CASE PROGRAM
  CASE     blocked-start | blocked-window | normal-loop | closed-standard-files |
           few-files | few-processes | file-size | display-dies
  PROGRAM  the built ackermann-und-hofstadter executable

Every wait is bounded, the whole run too; every process started is stopped.
"""

import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402
from session import Failure, step  # noqa: E402

session.total_seconds = 110

MAIN_TITLE = "Ackermann und Hofstadter"
END_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT)
# Where the program has not taken a request within its patience of 2 s, it
# ends itself and says so first.
FORCED_LINE = "Das Programm hat die Bitte zu enden ({}) nicht binnen 2 s angenommen und endet sofort."
# The patience and what ending takes beyond it, on a loaded machine too.
END_BOUND = 8
SIGCGT_TERM = 1 << (signal.SIGTERM - 1)

program = None
log_path = None


def launch(shell="", environment=None, stdin=None):
    """Starts the program after the shell command `shell` (ulimit ..., exec
    N>&-), with every end signal at its default action, its output into
    log_path."""
    env = dict(os.environ)
    env.update(environment or {})
    log = open(log_path, "wb")
    script = (shell + "; " if shell else "") + 'exec "$0"'
    app = session.start(["env", "--default-signal=INT,QUIT,TERM,HUP", "bash", "-c", script, program],
                        env=env, stdout=log, stderr=subprocess.STDOUT, stdin=stdin)
    log.close()
    return app


def output():
    with open(log_path, "rb") as log:
        return log.read().decode("utf-8", "replace")


def is_program(app):
    try:
        return os.path.samefile(f"/proc/{app.pid}/exe", program)
    except OSError:
        return False


def caught_term(app):
    """Whether the program itself (not the shell before it) catches SIGTERM."""
    if not is_program(app):
        return False
    try:
        with open(f"/proc/{app.pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & SIGCGT_TERM != 0
    except OSError:
        return False
    return False


def wait_for_exit(app, seconds, what):
    try:
        return app.wait(timeout=min(seconds, session.remaining()))
    except subprocess.TimeoutExpired:
        raise Failure(f"the program still runs {seconds} s after {what}; it wrote: {output()!r}") from None


def visible_main_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{MAIN_TITLE}$"],
                           timeout=10, capture_output=True, text=True)
    return found.stdout.split()


def wait_for_window(app):
    def shown():
        if app.poll() is not None:
            raise Failure(f"the program ended at start with {describe(app.returncode)}: {output()!r}")
        return visible_main_windows()
    return session.until("the program's window", 30, shown)[0]


def describe(code):
    return f"signal {-code} ({signal.Signals(-code).name})" if code < 0 else f"exit code {code}"


def expect_end(app, signum, forced, what):
    """Sends `signum` and expects exit code 0 within END_BOUND, with the
    forced end's line exactly when `forced`."""
    app.send_signal(signum)
    code = wait_for_exit(app, END_BOUND, f"{signum.name} {what}")
    if code != 0:
        raise Failure(f"{signum.name} {what}: {describe(code)}, expected exit code 0; it wrote: {output()!r}")
    said = FORCED_LINE.format(signum.name) in output()
    if said != forced:
        raise Failure(f"{signum.name} {what}: the forced end's line was {'' if said else 'not '}written: "
                      f"{output()!r}")
    print(f"{signum.name} {what}: exit code 0{', ended by its patience' if forced else ''}")


def start_x_server():
    """session.start_x_server, as this test's DISPLAY; returns the Xvfb
    process's id."""
    session.start_x_server(1280, 1024)
    return session.started[-1].pid


# --- the cases -----------------------------------------------------------


def case_blocked_start():
    """A display that takes the connection and never answers holds Xlib's
    first request for ever: the program is stuck before its loop."""
    folder = "/tmp/.X11-unix"
    os.makedirs(folder, exist_ok=True)
    number = next(n for n in range(400, 500) if not os.path.exists(f"{folder}/X{n}"))
    path = f"{folder}/X{number}"
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(8)
    try:
        for signum in END_SIGNALS:
            step(f"{signum.name} while the display never answers")
            app = launch(environment={"DISPLAY": f":{number}"})
            session.until("the program to catch SIGTERM", 10, lambda: caught_term(app))
            # Into the wait for the display's answer, where it stays.
            time.sleep(0.5)
            if app.poll() is not None:
                raise Failure(f"the program ended before the request: {output()!r}")
            expect_end(app, signum, True, "while the display never answers")
    finally:
        listener.close()
        os.unlink(path)


def case_blocked_window():
    """A stopped X server: the window thread waits for its answer for ever,
    its loop never runs again."""
    xvfb = start_x_server()
    for signum in END_SIGNALS:
        step(f"{signum.name} while the window thread waits for a stopped X server")
        app = launch()
        wait_for_window(app)
        os.kill(xvfb, signal.SIGSTOP)
        try:
            time.sleep(1)
            expect_end(app, signum, True, "while the X server is stopped")
        finally:
            os.kill(xvfb, signal.SIGCONT)


def case_normal_loop():
    start_x_server()
    for signum in END_SIGNALS:
        step(f"{signum.name} to the window at rest")
        app = launch()
        wait_for_window(app)
        expect_end(app, signum, False, "at rest")


def standard_files(app):
    return [os.readlink(f"/proc/{app.pid}/fd/{fd}") for fd in range(3)]


def case_closed_standard_files():
    start_x_server()
    # Without a runtime folder Qt warns at once, into whatever is file 2.
    del os.environ["XDG_RUNTIME_DIR"]
    for closing in ("exec 1>&- 2>&-", "exec 0<&- 1>&- 2>&-"):
        step(f"started after: {closing}")
        app = launch(closing, stdin=subprocess.DEVNULL)
        wait_for_window(app)
        files = standard_files(app)
        closed = [int(part[0]) for part in closing.split()[1:]]
        for fd in closed:
            if files[fd] != "/dev/null":
                raise Failure(f"after {closing} file {fd} of the program is {files[fd]}, not /dev/null")
        # Long enough for a warning read as an end request, or a start
        # hung on a warning in the X stream, to show.
        time.sleep(2)
        if app.poll() is not None:
            raise Failure(f"after {closing} the program ended by itself with {describe(app.returncode)}")
        if not visible_main_windows():
            raise Failure(f"after {closing} the window is gone")
        print(f"{closing}: files {files}, the window stays")
        expect_end(app, signal.SIGTERM, False, f"after {closing}")


def case_few_files():
    start_x_server()
    for limit in (11, 8, 5):
        step(f"ulimit -n {limit}")
        app = launch(f"ulimit -n {limit}")
        code = wait_for_exit(app, 20, f"its start under ulimit -n {limit}")
        lines = output().splitlines()
        expected = f"Das Programm braucht mindestens 32 offene Dateien, erlaubt sind nur {limit} (ulimit -n)."
        if code != 1 or lines != [expected]:
            raise Failure(f"ulimit -n {limit}: {describe(code)}, wrote {lines!r}; expected exit code 1 and "
                          f"{expected!r}")
        print(f"ulimit -n {limit}: exit code 1: {lines[0]}")
    step("a soft limit of 11 under a higher hard one is raised")
    app = launch("ulimit -S -n 11")
    wait_for_window(app)
    with open(f"/proc/{app.pid}/limits") as limits:
        soft = next(line for line in limits if line.startswith("Max open files")).split()[3]
    hard = subprocess.run(["bash", "-c", "ulimit -H -n"], capture_output=True, text=True).stdout.strip()
    if soft != hard:
        raise Failure(f"the soft limit of open files is {soft}, not the hard limit {hard}")
    print(f"soft limit raised to {soft}")
    expect_end(app, signal.SIGTERM, False, "after the soft limit was raised")


def case_few_processes():
    if os.geteuid() != 0:
        print("SKIP: the case needs root, to run the program as a user of its own (uid 65534)")
        return 77
    start_x_server()
    # The limit counts every process of the user; 65534 runs none else here.
    as_nobody = 'exec setpriv --reuid=65534 --regid=65534 --clear-groups "$0"'
    for limit in (1, 2, 8):
        step(f"ulimit -u {limit} as uid 65534")
        env = dict(os.environ)
        app = session.start(["bash", "-c", f"ulimit -u {limit}; " + as_nobody, program], env=env,
                            stdout=open(log_path, "wb"), stderr=subprocess.STDOUT)
        code = wait_for_exit(app, 20, f"its start under ulimit -u {limit}")
        lines = output().splitlines()
        expected = ("Das Programm braucht mindestens 9 Threads, die Grenze der Prozesse dieses Benutzers lässt "
                    f"nicht so viele zu (ulimit -u {limit}).")
        if code != 1 or lines != [expected]:
            raise Failure(f"ulimit -u {limit}: {describe(code)}, wrote {lines!r}; expected exit code 1 and "
                          f"{expected!r}")
        print(f"ulimit -u {limit}: exit code 1: {lines[0]}")
    step("ulimit -u 9 as uid 65534: the window starts and ends on SIGTERM")
    app = session.start(["env", "--default-signal=TERM", "bash", "-c", "ulimit -u 9; " + as_nobody, program],
                        stdout=open(log_path, "wb"), stderr=subprocess.STDOUT)
    wait_for_window(app)
    expect_end(app, signal.SIGTERM, False, "under ulimit -u 9")
    return 0


def case_file_size():
    start_x_server()
    del os.environ["XDG_RUNTIME_DIR"]  # a warning at once, into the capped file
    step("ulimit -f 0, standard error into a file")
    app = launch("ulimit -f 0")
    wait_for_window(app)
    time.sleep(1)
    if app.poll() is not None:
        raise Failure(f"under ulimit -f 0 the program ended with {describe(app.returncode)}")
    if output():
        raise Failure(f"under ulimit -f 0 the program wrote {output()!r} into its capped file")
    print("the warning was lost, the program runs")
    expect_end(app, signal.SIGTERM, False, "under ulimit -f 0")


def case_display_dies():
    xvfb = start_x_server()
    app = launch()
    window = wait_for_window(app)
    # The display goes while the window is up, not while the program is still
    # sending it what it shows: killed then, Qt's own complaint about what it
    # was sending comes before the program learns of the loss.
    session.until("the window's icon", 10, lambda: "_NET_WM_ICON(CARDINAL)" in session.xprop(window, "_NET_WM_ICON"))
    step("the X server is killed")
    os.kill(xvfb, signal.SIGKILL)
    code = wait_for_exit(app, 20, "its X server died")
    lines = output().splitlines()
    if code != 1:
        raise Failure(f"after the X server died: {describe(code)}, expected exit code 1; wrote {lines!r}")
    if not lines or lines[0] != "Die Verbindung zur Anzeige (X11) ist abgebrochen: Das Programm endet.":
        raise Failure(f"after the X server died the first line is not the German one: {lines!r}")
    if not any(line.startswith("The X11 connection broke") for line in lines[1:]):
        raise Failure(f"after the X server died Qt's own line is missing: {lines!r}")
    print(f"exit code 1: {lines}")


CASES = {
    "blocked-start": case_blocked_start,
    "blocked-window": case_blocked_window,
    "normal-loop": case_normal_loop,
    "closed-standard-files": case_closed_standard_files,
    "few-files": case_few_files,
    "few-processes": case_few_processes,
    "file-size": case_file_size,
    "display-dies": case_display_dies,
}


def main():
    global program, log_path
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        print(f"usage: hostile_start_e2e.py {{{'|'.join(CASES)}}} PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[2])
    session.begin("hostile-start-e2e", tools=("Xvfb", "setpriv", "xprop"))
    os.environ.pop("DISPLAY", None)
    log_path = os.path.join(session.work, "app.log")
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    return CASES[sys.argv[1]]() or 0


def on_failure():
    print(f"--- program output:\n{output() if log_path and os.path.exists(log_path) else ''}", file=sys.stderr)


if __name__ == "__main__":
    session.run(main, on_failure)
