#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program as a native Wayland client of weston, driven with the keyboard
like a user: weston runs as a window in a private Xvfb server (its X11
backend), which passes on the keys xdotool types; the fields are read over
the accessibility bus, which works the same on Wayland.

With weston's kiosk shell, which centres a dialog on the screen: the program
starts with its application id, computes A(3, 4) = 125, shows the error box
for "abc" with its caption whole in Qt's own title bar, and Escape cancels
A(4, 1). Then with weston's desktop shell, where the window has Qt's title
bar: a click on its close box ends the program with 0.

Usage: wayland_e2e.py PROGRAM

Every wait is bounded, the whole run too; weston, the X server, the D-Bus
session and the program are stopped however the test ends.
"""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import accessibility_e2e as a11y  # noqa: E402
import session  # noqa: E402
from busy_accessibility_e2e import calculation_running, PROGRESS_NAME  # noqa: E402
from session import Failure, step, until, xdotool  # noqa: E402

TOTAL_SECONDS = 100
APP_ID = "io.github.ackermannundhofstadter.AckermannUndHofstadter"
# weston's window on the X server, at its top-left corner: its output.
OUTPUT_W, OUTPUT_H = 1200, 850
# Where the close box of Qt's title bar lies from the window's top-right
# corner, at scale 1.
CLOSE_FROM_RIGHT, CLOSE_FROM_TOP = 17, 15


def start_weston(shell, name):
    """weston with `shell` as a window of the test's X server; returns the
    name of its socket once clients can connect."""
    return session.start_weston(name, shell, OUTPUT_W, OUTPUT_H)


def screenshot():
    """weston's output as rows of RGB bytes, OUTPUT_W by OUTPUT_H."""
    result = subprocess.run(["import", "-window", "root", "-crop", f"{OUTPUT_W}x{OUTPUT_H}+0+0", "-depth", "8",
                             "rgb:-"], capture_output=True, timeout=20)
    if result.returncode != 0 or len(result.stdout) != OUTPUT_W * OUTPUT_H * 3:
        raise Failure(f"no screenshot of weston's output: {result.stderr.decode().strip()}")
    return result.stdout


def settled_screenshot():
    """weston's output once what it shows has stopped changing: a window and
    its title bar, drawn in its first frames, stand whole, also on a busy
    machine."""
    shots = [screenshot()]

    def settled():
        time.sleep(0.25)
        shots.append(screenshot())
        return shots[-1] == shots[-2]

    until("weston's output to settle", 15, settled)
    return shots[-1]


def pixel(shot, x, y):
    i = (y * OUTPUT_W + x) * 3
    return shot[i], shot[i + 1], shot[i + 2]


def click(x, y, arrived=None):
    """weston takes the X pointer's moves as relative ones: from the corner,
    a move reaches exactly (x, y). The button is pressed a tenth of a second
    after, or once `arrived` holds."""
    xdotool("mousemove", "0", "0")
    time.sleep(0.1)
    xdotool("mousemove", str(x), str(y))
    if arrived is None:
        time.sleep(0.1)
    else:
        until("the pointer to reach the program", 10, arrived)
    xdotool("click", "1")


def start_wayland_program(program, pyatspi, socket, name):
    environment = dict(os.environ, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=socket, WAYLAND_DEBUG="1")
    # Native Wayland only: no X server to fall back on.
    environment.pop("DISPLAY", None)
    app, program_node, frame, controls = a11y.start_program(program, pyatspi, environment)
    os.replace(os.path.join(session.work, "app.log"), os.path.join(session.work, f"app-{name}.log"))
    return app, program_node, frame, controls


def requests_of(name):
    with open(os.path.join(session.work, f"app-{name}.log"), errors="replace") as log:
        return log.read()


def check_caption_whole(shot):
    """In a box centred on the output, the caption's ink in Qt's title bar
    is centred too and ends before the minimise box: a caption cut where the
    boxes begin loses its end and its centre moves left."""
    red = [(x, y) for y in range(0, OUTPUT_H, 2) for x in range(0, OUTPUT_W, 2)
           if (lambda r, g, b: r > 180 and g < 80 and b < 80)(*pixel(shot, x, y))]
    if not red:
        raise Failure("no error icon in sight")
    icon_top = min(y for _, y in red)
    band = range(max(0, icon_top - 40), icon_top - 4)
    inked = [x for x in range(OUTPUT_W) if any(sum(pixel(shot, x, y)) < 3 * 90 for y in band)]
    groups = []
    for x in inked:
        if groups and x - groups[-1][1] <= 6:
            groups[-1][1] = x
        else:
            groups.append([x, x])
    print(f"title bar ink over rows {band.start}..{band.stop}: {groups}", flush=True)
    if len(groups) < 3:
        raise Failure(f"no caption and boxes in the error box's title bar: {groups}")
    caption = max(groups, key=lambda g: g[1] - g[0])
    after = [g for g in groups if g[0] > caption[1]]
    centre = (caption[0] + caption[1]) / 2
    if abs(centre - OUTPUT_W / 2) > 4:
        raise Failure(f"the caption's ink {caption} is not centred on the box at {OUTPUT_W / 2}: cut off")
    if not after or after[0][0] - caption[1] < 4:
        raise Failure(f"the caption's ink {caption} runs into the boxes {after}")


def main():
    if len(sys.argv) != 2:
        print("usage: wayland_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if os.path.basename(program) != a11y.PROGRAM_NAME:
        raise Failure(f"the program must be a file named {a11y.PROGRAM_NAME}, for the error box's caption")
    for tool in ("weston", "import"):
        if shutil.which(tool) is None:
            raise Failure(f"{tool} is missing; scripts/deps.sh test installs it")
    pyatspi = a11y.start_session("wayland-e2e")
    os.environ["LC_ALL"] = "C.UTF-8"

    step("weston's kiosk shell")
    weston, socket = start_weston("kiosk-shell.so", "kiosk")
    # The keys go to the X window under the pointer: weston's.
    xdotool("mousemove", str(OUTPUT_W - 1), str(OUTPUT_H - 1))
    app, program_node, frame, controls = start_wayland_program(program, pyatspi, socket, "kiosk")
    if f'set_app_id("{APP_ID}")' not in requests_of("kiosk"):
        raise Failure(f"the program did not give weston its application id {APP_ID}")

    by_name = {}
    for accessible, (_, name, _) in zip(controls, a11y.CONTROLS):
        by_name.setdefault(name, []).append(accessible)
    edit1, edit2, edit3 = by_name["n"][0], by_name["m"][0], by_name["Ergebnis A(n, m)"][0]
    button1 = by_name["Berechnen"][0]

    def type_into(field, text):
        field.queryComponent().grabFocus()
        until(f"the focus in {field.name}", 5, lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "30", "--", text)
        until(f"\"{text}\" in {field.name}", 5, lambda: a11y.text_of(field) == text)

    def press_berechnen():
        button1.queryComponent().grabFocus()
        until("the focus on Berechnen", 5, lambda: button1.getState().contains(pyatspi.STATE_FOCUSED))
        xdotool("key", "space")

    def alerts():
        return [w for w in (program_node.getChildAtIndex(i) for i in range(program_node.childCount))
                if w is not None and a11y.role(w) == "ROLE_ALERT"]

    def progress_bars():
        return [a for a in a11y.descendants(frame) if a.name == PROGRESS_NAME]

    step("A(3, 4)")
    type_into(edit1, "3")
    type_into(edit2, "4")
    press_berechnen()
    until("A(3, 4) = 125 in the result field", 15, lambda: a11y.text_of(edit3) == "125")

    step("the error box for \"abc\"")
    type_into(edit1, "abc")
    press_berechnen()
    box = until("the error box", 10, alerts)[0]
    if box.name != "Fehler" or f'set_title("{a11y.BOX_TITLE}")' not in requests_of("kiosk"):
        raise Failure(f"the box is {box.name!r}, captioned as the log shows")
    # The kiosk shell centres the box at its own size; weston 14's asks it
    # for the whole output as it becomes active, which it must not follow.
    check_caption_whole(settled_screenshot())
    xdotool("key", "Return")
    until("the box to close", 10, lambda: not alerts())
    # weston 10 has no activation protocol, by which the program could hand
    # the focus back itself: a click gives it back.
    click(OUTPUT_W // 2, OUTPUT_H - 100)
    until("the window to be active again", 5, lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))

    step("Escape cancels A(4, 1)")
    type_into(edit1, "4")
    type_into(edit2, "1")
    press_berechnen()
    until("A(4, 1) to run", 15, lambda: calculation_running(app.pid) and progress_bars())
    xdotool("key", "Escape")
    until("A(4, 1) to end after Escape", 5, lambda: not calculation_running(app.pid) and not progress_bars())
    if alerts() or a11y.text_of(edit3) != "125":
        raise Failure(f"after Escape: {len(alerts())} boxes, the result field shows {a11y.text_of(edit3)!r}")
    app.terminate()
    app.wait(timeout=10)
    weston.terminate()
    weston.wait(timeout=10)

    step("weston's desktop shell: the close box")
    weston, socket = start_weston("desktop-shell.so", "desktop")
    xdotool("mousemove", str(OUTPUT_W - 1), str(OUTPUT_H - 1))
    before = settled_screenshot()
    app, program_node, frame, controls = start_wayland_program(program, pyatspi, socket, "desktop")
    after = settled_screenshot()
    # The window: where the output changed, the pointer's corner aside.
    changed = [(x, y) for y in range(0, OUTPUT_H - 40) for x in range(0, OUTPUT_W - 40)
               if before[(y * OUTPUT_W + x) * 3:(y * OUTPUT_W + x) * 3 + 3]
               != after[(y * OUTPUT_W + x) * 3:(y * OUTPUT_W + x) * 3 + 3]]
    if not changed:
        raise Failure("the window does not show on weston's output")
    right, top = max(x for x, _ in changed), min(y for _, y in changed)
    left, bottom = min(x for x, _ in changed), max(y for _, y in changed)
    print(f"the window changed x {left}..{right}, y {top}..{bottom}; its close box clicked at "
          f"({right - CLOSE_FROM_RIGHT}, {top + CLOSE_FROM_TOP})", flush=True)
    # On a busy machine weston now and then passes the pointer's arrival on
    # and drops a click that follows at once (the program's log then shows
    # the pointer entering at the close box and no button). So the button is
    # pressed once the program has seen the pointer arrive, and pressed again
    # only where the log shows that no button reached the program.
    def pointer_events(kind):
        return requests_of("desktop").count(f".{kind}(")

    def within(seconds, condition):
        try:
            return until("", seconds, condition)
        except Failure:
            return None

    x, y = right - CLOSE_FROM_RIGHT, top + CLOSE_FROM_TOP
    for attempt in range(3):
        entered, buttons = pointer_events("enter"), pointer_events("button")
        click(x, y, lambda: pointer_events("enter") > entered)
        if within(3, lambda: pointer_events("button") > buttons or app.poll() is not None):
            break
        print("no button reached the program: pressed again", flush=True)
    until("the program to end after its close box", 10, lambda: app.poll() is not None)
    if app.returncode != 0:
        raise Failure(f"the program ended with {app.returncode} after its close box")
    return 0


def show_logs():
    for name in ("app-kiosk", "app-desktop", "app", "weston-kiosk", "weston-desktop"):
        path = os.path.join(session.work or "", f"{name}.log")
        if session.work is not None and os.path.exists(path):
            with open(path, errors="replace") as log:
                # The pointer's events stay: they tell where a click went.
                lines = [line for line in log.read().splitlines()
                         if "wl_pointer" in line or ("wl_" not in line and "xdg_" not in line)]
            print(f"--- {name}:\n" + "\n".join(lines[-30:]), file=sys.stderr)


if __name__ == "__main__":
    session.total_seconds = TOTAL_SECONDS
    session.run(main, show_logs)
