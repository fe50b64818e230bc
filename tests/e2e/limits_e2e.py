# SPDX-License-Identifier: MIT
"""Starts the built program under tight limits and in odd environments, each
case in its own private X server, and drives it with xdotool the way
window_e2e.py does (no window manager, clicks where the accessibility bus
says the controls are).

Usage: limits_e2e.py CASE PROGRAM WM_CLOSE
  CASE      no-display | stack | address-space | destroyed-window |
            tall-box | caption | minimised-box | tight-v130000 |
            tight-v150000 | tight-v240000 | tight-v250000 | tight-d150000
  PROGRAM   the built ackermann-und-hofstadter executable
  WM_CLOSE  the helper that sends WM_DELETE_WINDOW (the close box)

Under the tight limits the program runs without its accessibility bridge,
whose threads and memory would move the limits' edges: the controls' places
and the error box's OK come from a start without a limit. Every wait polls
for its condition and is bounded; the whole run too. The X server, the buses
and the program are always stopped on exit.
"""

import os
import re
import resource
import subprocess
import sys
import time

import session
from session import Failure, describe_exit, step, until, xdotool

TOTAL_SECONDS = 100
SCREEN_W, SCREEN_H = 1920, 1080
NAME = "ackermann-und-hofstadter"
A, Q = session.PANELS
# How long the program must keep running on the offscreen platform.
OFFSCREEN_SECONDS = 2
# How long a calculation that runs is watched for a box it must not open.
RUNNING_SECONDS = 1
TIGHT = {"tight-v130000": "ulimit -v 130000", "tight-v150000": "ulimit -v 150000",
         "tight-v240000": "ulimit -v 240000", "tight-v250000": "ulimit -v 250000",
         "tight-d150000": "ulimit -d 150000"}
CASES = ("no-display", "stack", "address-space", "destroyed-window", "tall-box", "caption",
         "minimised-box", *TIGHT)


class Limits:
    """One case's program, its window and its error boxes."""

    def __init__(self, program, wm_close):
        self.program = program
        self.wm_close = wm_close
        self.pyatspi = None
        self.app = None
        self.offsets = None  # the controls' places, for a start without the bridge
        self.ok_corner = None  # the OK button's place from a box's lower right corner
        self.boxes = self.transient_boxes

    def desktop(self, window_manager=False):
        self.pyatspi = session.start_desktop(SCREEN_W, SCREEN_H, window_manager=window_manager)

    def launch(self, name=NAME, limits=None, accessible=True, **kwargs):
        self.app = session.launch(self.program, name=name, limits=limits, accessible=accessible, **kwargs)
        return self.app

    def start(self, name=NAME, limits=None, accessible=True):
        """Launches the program, waits for its window and gives it the
        keyboard focus."""
        step(f"starting the program as {name!r}" + (f" after: {limits}" if limits else ""))
        self.app = session.start_window(self.pyatspi, self.program, offsets=None if accessible else self.offsets,
                                        name=name, limits=limits)
        if accessible:
            self.offsets = self.app.layout.offsets()
        return self.app

    def close(self):
        self.app.close(self.wm_close)

    def transient_boxes(self):
        """The error boxes: top-level windows shown for the main window. They
        are found by that bond, not by their caption, since the caption is
        under test."""
        found = []
        for window in re.findall(r"^\s+(0x[0-9a-f]+)", session.x_text(["xwininfo", "-root", "-children"], 5), re.M):
            transient = re.search(r"window id # (0x[0-9a-f]+)", session.xprop(window, "WM_TRANSIENT_FOR"))
            if transient is None or int(transient.group(1), 16) != int(self.app.main):
                continue
            if "Map State: IsViewable" in session.x_text(["xwininfo", "-id", window], 5):
                found.append(str(int(window, 16)))
        return found

    def wait_for_box(self, what):
        """Waits for exactly one error box with the keyboard focus; returns
        it and its place and size."""
        box = session.wait_for_box(what, self.boxes)
        place = session.geometry(box)
        if place is None:
            raise Failure("the error box has no geometry")
        if self.app.layout is not None:
            self.ok_corner = session.ok_from_corner(self.app.layout)
        return box, place

    def close_box_with_ok(self, box, what):
        session.click_ok(box, self.ok_corner)
        until(f"a click on OK to close the error box shown after {what}", 10, lambda: not self.boxes(), interval=0.05)
        if not self.app.running():
            raise Failure(f"the program ended after {what}")

    def expect(self, what, name, expected, panel=None):
        self.app.places.expect(what, name, expected, panel, self.boxes, fail_on_box=True)

    def compute_ackermann(self, n, m):
        places = self.app.places
        places.select_all_and_type("n", n)
        xdotool("key", "Tab")
        xdotool("type", "--delay", "30", "--", m)
        places.click("Berechnen", A)

    def compute_hofstadter(self, x):
        self.app.places.select_all_and_type("x", x)
        self.app.places.click("Berechnen", Q)

    def exit_code(self, seconds, what):
        return self.app.wait_for_exit(seconds, what)


# --- the cases ----------------------------------------------------------------------

def run_without_display(case, what, environment):
    """The program, started with only these variables for the display, ends
    with exit code 1 and says first, in German, that it needs a graphical
    session, then Qt's reason."""
    try:
        result = subprocess.run([case.program], env=environment, timeout=20, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: the program still runs after 20 s")
    code = 128 - result.returncode if result.returncode < 0 else result.returncode
    if code != 1:
        raise Failure(f"{what}: the program ended with {describe_exit(code)}, expected exit code 1")
    lines = result.stdout.splitlines()
    if not lines or "grafische Sitzung" not in lines[0]:
        raise Failure(f"{what}: the program did not say first that it needs a graphical session")
    if "could not connect to display" not in result.stdout:
        raise Failure(f"{what}: Qt's reason is missing")
    print(f"{what}: {lines[0]}", flush=True)


def case_no_display(case):
    step("no display at all")
    run_without_display(case, "no display", dict(os.environ))
    step("an explicit platform that finds no display")
    run_without_display(case, "QT_QPA_PLATFORM=xcb, no display", dict(os.environ, QT_QPA_PLATFORM="xcb"))

    step("an explicit platform is honoured: offscreen needs no display")
    app = case.launch(limits="unset DISPLAY WAYLAND_DISPLAY; export QT_QPA_PLATFORM=offscreen", accessible=False,
                      platform=None)
    deadline = time.monotonic() + OFFSCREEN_SECONDS
    while time.monotonic() < deadline:
        if not app.running():
            raise Failure(f"the program ended on the offscreen platform with "
                          f"{describe_exit(app.wait_for_exit(5, 'its end'))}")
        time.sleep(0.1)
    app.terminate("SIGTERM on the offscreen platform")


def case_stack(case):
    case.desktop()
    hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
    if hard != resource.RLIM_INFINITY and hard < 1024 * 1024:
        raise Failure(f"this test's hard stack limit is {hard // 1024} KiB; the case needs at least 1024")
    # A soft limit of 64 KiB is too little for Qt's start; the program raises it.
    case.start(limits="ulimit -S -s 64")
    case.compute_ackermann("2", "3")
    case.expect("Edit3 after A(2, 3) with a soft stack limit of 64 KiB", "Ergebnis A(n, m)", "9")
    case.close()

    # Soft and hard limit of 64 KiB: nothing to raise.
    step("starting the program after: ulimit -s 64")
    app = case.launch(limits="ulimit -s 64")
    code = case.exit_code(10, "its start with a hard stack limit of 64 KiB")
    if not (code != 0 and code < 128):
        raise Failure(f"with a hard stack limit of 64 KiB the program ended with {describe_exit(code)}")
    output = app.output()
    if len(output.splitlines()) != 1:
        raise Failure(f"with a hard stack limit of 64 KiB the program wrote not one line: {output!r}")
    if "Stack" not in output:
        raise Failure("the program did not say that its stack is too small")
    print(f"hard limit 64 KiB: {describe_exit(code)}: {output.strip()}", flush=True)


def box_message(case):
    return until("the error box's message on the accessibility bus", 10, case.app.layout.alerts)[0].description


def case_address_space(case):
    case.desktop()
    # The stack overflow's box as it looks without a limit, to compare with.
    case.start()
    case.compute_hofstadter("100000")
    box, (_, _, w, h) = case.wait_for_box("Q(100000) without a limit")
    reference, message = (w, h), box_message(case)
    print(f"the box for {message} measures {w}x{h}", flush=True)
    case.close_box_with_ok(box, "Q(100000) without a limit")
    case.close()

    case.start(limits="ulimit -v 400000")
    case.compute_ackermann("2", "3")
    case.expect("Edit3 after A(2, 3) under ulimit -v 400000", "Ergebnis A(n, m)", "9")
    step("Q(100000) still overflows the stack")
    case.compute_hofstadter("100000")
    box, (_, _, w, h) = case.wait_for_box("Q(100000) under ulimit -v 400000")
    # The box shows the same text as without the limit exactly when it has
    # the same size; a thread that cannot start would say so at length.
    if (w, h) != reference:
        raise Failure(f"the box for Q(100000) under ulimit -v 400000 measures {w}x{h}, "
                      f"not {reference[0]}x{reference[1]} as for \"{message}\"")
    if box_message(case) != message:
        raise Failure(f"the box for Q(100000) under ulimit -v 400000 says \"{box_message(case)}\", not \"{message}\"")
    case.close_box_with_ok(box, "Q(100000) under ulimit -v 400000")
    case.expect("Edit5 after the overflow", "Ergebnis Q(x)", "q")
    case.close()


def case_destroyed_window(case):
    case.desktop()
    case.start()
    step("another client destroys the main window")
    xdotool("windowclose", case.app.main)
    code = case.exit_code(10, "its window was destroyed")
    if code != 0:
        raise Failure(f"the program ended with {describe_exit(code)} after its window was destroyed")

    case.start()
    step("another client destroys the main window during a long calculation")
    case.compute_hofstadter("60")
    until("Q(60) to start", 5, case.app.calculation_running)
    if not case.app.running():
        raise Failure("the program ended during the calculation")
    xdotool("windowclose", case.app.main)
    code = case.exit_code(10, "its window was destroyed during a calculation")
    if code != 0:
        raise Failure(f"the program ended with {describe_exit(code)} after its window was destroyed "
                      "during a calculation")

    case.start()
    step("another client destroys the main window while an error box is open")
    xdotool("key", "Return")
    case.wait_for_box("Enter on the initial focus")
    xdotool("windowclose", case.app.main)
    code = case.exit_code(10, "its window was destroyed under an error box")
    if code != 0:
        raise Failure(f"the program ended with {describe_exit(code)} after its window was destroyed "
                      "under an error box")


def case_tall_box(case):
    case.desktop()
    case.start()
    step("300 lines of \"1\" pasted into Edit1")
    session.put_into_clipboard("\n".join(["1"] * 300))
    case.app.places.click("n")
    xdotool("key", "ctrl+a", "ctrl+v")
    case.app.places.click("Berechnen", A)
    box, (x, y, w, h) = case.wait_for_box("Berechnen on 300 lines")
    print(f"the box is {w}x{h} at {x},{y} on a {SCREEN_W}x{SCREEN_H} screen", flush=True)
    if not (x >= 0 and y >= 0 and x + w <= SCREEN_W and y + h <= SCREEN_H):
        raise Failure(f"the box for 300 lines ({w}x{h} at {x},{y}) does not fit the screen")
    case.close_box_with_ok(box, "Berechnen on 300 lines")
    case.close()


def expect_box_caption(case, name, caption):
    """The program run as `name` captions its error box exactly `caption`,
    in both of the window's name properties."""
    case.start(name=name)
    xdotool("key", "Return")
    box, _ = case.wait_for_box("Enter on the initial focus")
    shown = session.window_name(box)
    if shown != caption:
        raise Failure(f"run as {name!r}, the box is captioned {shown!r}, expected {caption!r}")
    if not caption:
        # xprop shows an empty text as nothing after "=", or as "".
        for name_property in ("WM_NAME", "_NET_WM_NAME"):
            value = session.x_text(["xprop", "-id", box, "-notype", name_property], 5).rstrip("\n")
            if value not in (f"{name_property} = ", f'{name_property} = ""'):
                raise Failure(f"run as {name!r}, the box has {value}")
    print(f"run as {name!r}: caption {shown!r}", flush=True)
    case.close_box_with_ok(box, f"the box of {name!r}")
    case.close()


def case_caption(case):
    case.desktop()
    expect_box_caption(case, ".hidden", b"")
    expect_box_caption(case, b"BAD\xff\xfeNAME", b"Bad\xef\xbf\xbd\xef\xbf\xbdname")


def measure_not_started_box(case):
    """The box a calculation shows when it cannot start, as A(2, 3) shows it
    when the address space leaves the program 16 MiB beyond what it holds
    at rest: its size, to tell it from any other box. Both starts run
    without the accessibility bridge, as the tight ones do; the places of the
    controls and of OK are read from a start before them."""
    step("the controls' places and the error box's OK, read over the accessibility bus")
    case.start()
    xdotool("key", "Return")
    box, _ = case.wait_for_box("Enter on the initial focus")
    case.close_box_with_ok(box, "Enter on the initial focus")
    case.close()

    case.start(limits="ulimit -v 400000", accessible=False)
    at_rest = case.app.status("VmSize").split()[0] if case.app.status("VmSize") else ""
    if not at_rest:
        raise Failure("the program's size at rest cannot be read")
    case.close()
    limit = int(at_rest) + 16384
    case.start(limits=f"ulimit -v {limit}", accessible=False)
    case.compute_ackermann("2", "3")
    box, (_, _, w, h) = case.wait_for_box(f"A(2, 3) with 16 MiB beyond the size at rest ({at_rest} KiB)")
    print(f"the box of a calculation that cannot start measures {w}x{h}", flush=True)
    case.close_box_with_ok(box, "A(2, 3) with 16 MiB beyond the size at rest")
    case.close()
    return w, h


def after_click(case, what, not_started_box):
    """Waits until the calculation just asked for shows its box or is seen
    running: "box" or "running" (a calculation that has ended by then counts
    as running)."""
    # The box of a calculation that cannot start comes before any thread of
    # it; one that runs is seen at once, so that what follows has its time
    # before the calculation could end by itself (A(4, 1) takes some 4 s).
    deadline = time.monotonic() + 3
    while time.monotonic() <= deadline:
        if not case.app.running():
            raise Failure(f"the program ended during {what}: {describe_exit(case.exit_code(5, 'its end'))}")
        if case.boxes():
            break
        if case.app.calculation_running():
            return "running"
        time.sleep(0.05)
    if not case.boxes():
        return "running"
    box, (_, _, w, h) = case.wait_for_box(what)
    if (w, h) != not_started_box:
        raise Failure(f"{what} shows a box of {w}x{h}, not the one of a calculation that cannot start "
                      f"({not_started_box[0]}x{not_started_box[1]})")
    case.close_box_with_ok(box, what)
    return "box"


def case_tight(case, limits):
    """Under these limits the program either starts or ends at once with one
    German line; A(4, 1) either runs until Escape ends it or shows the box of
    a calculation that cannot start, and Q(30) gives 16 or the same box;
    closing the window then ends it with exit code 0. The last line tells the
    outcome."""
    case.desktop()
    not_started_box = measure_not_started_box(case)

    step(f"starting the program after: {limits}")
    app = case.launch(limits=limits, accessible=False)

    def window_or_end():
        return not app.running() or session.visible_windows_named(session.MAIN_TITLE)

    until(f"a window or the end of the program under {limits}", 20, window_or_end, interval=0.05)
    if not app.running():
        code = case.exit_code(5, "its end")
        if not (code != 0 and code < 128):
            raise Failure(f"under {limits} the program ended at start with {describe_exit(code)}")
        output = app.output()
        if len(output.splitlines()) != 1:
            raise Failure(f"under {limits} the program wrote not one line at its end: {output!r}")
        if not output.startswith("Das Programm "):
            raise Failure(f"under {limits} the program did not say why in German")
        print(f"OUTCOME {limits}: no window, {describe_exit(code)}: {output.strip()}")
        return
    app.wait_for_main_window(5)
    app.layout = None
    app.places = session.Places(case.offsets, app.main)
    app.focus()

    step(f"A(4, 1) under {limits}")
    case.compute_ackermann("4", "1")
    a41 = after_click(case, f"A(4, 1) under {limits}", not_started_box)
    if a41 == "running":
        deadline = time.monotonic() + RUNNING_SECONDS
        while time.monotonic() < deadline:
            if case.boxes():
                raise Failure(f"A(4, 1) under {limits} opened a box while it ran")
            time.sleep(0.1)
        if not app.running():
            raise Failure(f"the program ended during A(4, 1) under {limits}")
        xdotool("key", "Escape")
        # The field is read once the window takes clicks again: Escape ended it.
        case.expect("Edit3 after Escape during A(4, 1)", "Ergebnis A(n, m)", "ackermann(n,m)")
        a41 = "ran, Escape ended it"
    else:
        a41 = "box: Die Berechnung kann nicht starten"

    step(f"Q(30) under {limits}")
    case.compute_hofstadter("30")
    if after_click(case, f"Q(30) under {limits}", not_started_box) == "running":
        case.expect(f"Edit5 after Q(30) under {limits}", "Ergebnis Q(x)", "16")
        q30 = "16"
    else:
        q30 = "box: Die Berechnung kann nicht starten"
    case.close()
    if "Thread creation error" in app.output():
        raise Failure(f"under {limits} a thread could not be made: {app.output()}")
    print(f"OUTCOME {limits}: window; A(4, 1): {a41}; Q(30): {q30}")


def case_minimised_box(case):
    """A box minimised through its title bar comes back when the window it
    blocks is activated, as a click on that window or the taskbar does: it
    never leaves the program blocked out of sight."""
    case.desktop(window_manager=True)
    # openbox frames the windows, so they are not the root's children: the
    # box is found by its caption.
    case.boxes = lambda: session.visible_windows_named(NAME)
    app = case.start()
    xdotool("windowactivate", "--sync", app.main)
    xdotool("key", "Return")
    shown = session.wait_for_box("Enter on the initial focus", case.boxes)
    step("the box minimised")
    xdotool("windowminimize", "--sync", shown)
    until("the box to minimise", 10, lambda: not case.boxes(), interval=0.05)
    step("the blocked window activated")
    xdotool("windowactivate", app.main)
    back = until("the box to come back after its window was activated", 10, case.boxes, interval=0.05)
    if back != [shown]:
        raise Failure(f"another box came back: {back}, not {shown}")
    until("the box that came back to have the keyboard focus", 10, lambda: session.focused_window() == shown,
          interval=0.05)
    xdotool("key", "Return")
    until("Enter to close the box that came back", 10, lambda: not case.boxes(), interval=0.05)
    case.close()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        if len(sys.argv) >= 2 and sys.argv[1] not in CASES:
            print(f"limits_e2e.py: no case {sys.argv[1]}", file=sys.stderr)
        print(f"usage: limits_e2e.py {' | '.join(CASES)} PROGRAM WM_CLOSE", file=sys.stderr)
        return 2
    name, program, wm_close = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    session.begin("limits-e2e", tools=("Xvfb", "xdotool", "xclip", "xwininfo", "xprop", "dbus-daemon"))
    case = Limits(program, wm_close)
    if name in TIGHT:
        case_tight(case, TIGHT[name])
    else:
        {"no-display": case_no_display, "stack": case_stack, "address-space": case_address_space,
         "destroyed-window": case_destroyed_window, "tall-box": case_tall_box, "caption": case_caption,
         "minimised-box": case_minimised_box}[name](case)
    print(f"PASS {name}")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
