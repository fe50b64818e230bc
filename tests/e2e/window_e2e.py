# SPDX-License-Identifier: MIT
"""Drives the built program in a private X server the way a user would: mouse
clicks at the controls (where the accessibility bus says they are), typing,
Tab, Enter, Escape and the clipboard, with no window manager. Result fields
are read by selecting their text and copying it. Error boxes are recognised
by their caption, the program title.

Usage: window_e2e.py PROGRAM WM_CLOSE
  PROGRAM   the built ackermann-und-hofstadter executable
  WM_CLOSE  the helper that sends WM_DELETE_WINDOW (the close box)

Every wait polls for its condition and is bounded; the whole run is bounded
too. The X server, the buses and the program are always stopped on exit.
"""

import os
import re
import subprocess
import sys
import time

import session
from session import Failure, step, until, xdotool

TOTAL_SECONDS = 90
# The program runs under a name of our choosing so that the caption of its
# error boxes shows that the title comes from the file name: the directory
# and everything from the first "." go, the rest after the first character is
# lower-cased.
RUN_NAME = "Ackermann-Und-Hofstadter.E2E"
BOX_TITLE = "Ackermann-und-hofstadter"
A, Q = session.PANELS


def boxes():
    return session.visible_windows_named(BOX_TITLE)


def main():
    if len(sys.argv) != 3:
        print("usage: window_e2e.py PROGRAM WM_CLOSE", file=sys.stderr)
        return 2
    program, wm_close = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    session.begin("window-e2e", tools=("Xvfb", "xdotool", "xclip", "xwininfo", "xprop", "dbus-daemon"))
    pyatspi = session.start_desktop(1920, 1080)

    def start_program():
        step(f"starting the program as {RUN_NAME}")
        app = session.start_window(pyatspi, program, name=RUN_NAME, focus=False)
        # Without a window manager the window is placed as designed and its
        # client area is its whole size.
        place = session.geometry(app.main)
        if place != (771, 290, 540, 224):
            raise Failure(f"the window is at {place}, expected (771, 290, 540, 224)")
        # A window manager gives the new window the keyboard focus; here we do.
        app.focus()
        return app

    def wait_until_box_closed(app, what):
        until(f"the error box to close after {what}", 10, lambda: not boxes(), interval=0.05)
        until(f"the main window to get the keyboard focus back after {what}", 10,
              lambda: session.focused_window() == app.main, interval=0.05)
        if not app.running():
            raise Failure(f"the program ended after {what}")

    app = start_program()
    places = app.places

    def expect(what, name, text, panel=None):
        places.expect(what, name, text, panel, boxes)

    step("the window's icon has a picture of every size it is asked for")

    def icon_sizes():
        found = re.findall(r"Icon \(([0-9]+) x [0-9]+\)", session.x_text(
            ["xprop", "-id", app.main, "-len", "100000000", "_NET_WM_ICON"]))
        return sorted(int(size) for size in found)

    if not session.within(5, lambda: icon_sizes() == [16, 24, 32, 48, 256]):
        raise Failure(f"the window's icon has the sizes {icon_sizes()}, expected [16, 24, 32, 48, 256]")

    # --- Ackermann panel: the initial texts are no numbers -------------------------

    step("Enter on the initially focused Berechnen reports the text n")
    xdotool("key", "Return")
    session.wait_for_box("Enter on the initial focus", boxes)
    # The box is modal: a click on Berechnen in the main window starts
    # nothing. Were it to run, a second box would be open and Enter would
    # close only one.
    places.click("Berechnen", A)
    xdotool("key", "Return")
    wait_until_box_closed(app, "Enter")

    step("after the box, Berechnen has the focus again; its box closes with OK")
    xdotool("key", "Return")
    box = session.wait_for_box("Enter after the first box", boxes)
    where = session.click_ok(box, session.ok_from_corner(app.layout))
    wait_until_box_closed(app, f"a click on its OK button ({where})")
    expect("Edit3 after the failed Berechnen", "Ergebnis A(n, m)", "ackermann(n,m)")

    step("A(2, 3) = 9")
    places.select_all_and_type("n", "2")
    xdotool("key", "Tab")  # Tab selects the whole "m", so typing replaces it
    xdotool("type", "--delay", "30", "--", "3")
    places.click("Berechnen", A)
    expect("Edit3 after A(2, 3)", "Ergebnis A(n, m)", "9")
    expect("Edit2 typed after Tab", "m", "3")
    if boxes():
        raise Failure("an error box is open after A(2, 3)")

    # --- Hofstadter panel ------------------------------------------------------------

    step("Q(10) = 6")
    places.select_all_and_type("x", "10")
    places.click("Berechnen", Q)
    expect("Edit5 after Q(10)", "Ergebnis Q(x)", "6")

    step("Neu empties both fields and puts the cursor into Edit4")
    places.click("Neu", Q)
    # An empty field cannot be copied, so text is typed after its end: what
    # the field then shows is that text alone only if the field was empty.
    # Edit4 is typed into without a click, so it also must have the focus.
    xdotool("key", "End")
    xdotool("type", "--delay", "30", "--", "7")
    expect("Edit4 after Neu and typing 7", "x", "7")
    places.click("Ergebnis Q(x)")
    xdotool("key", "End")
    xdotool("type", "--delay", "30", "--", "Z")
    expect("Edit5 after Neu and typing Z", "Ergebnis Q(x)", "Z")

    # --- stack overflow, then the close box ---------------------------------------------

    step("n = -1 overflows the stack; Escape closes the box")
    places.select_all_and_type("n", "-1")
    places.click("Berechnen", A)
    session.wait_for_box("Berechnen with n = -1", boxes)
    xdotool("key", "Escape")
    wait_until_box_closed(app, "Escape")
    expect("Edit3 after the overflow", "Ergebnis A(n, m)", "9")

    step("the close box ends the program with exit code 0")
    app.close(wm_close)

    # --- long calculations ---------------------------------------------------------------

    step("Escape cancels a long calculation; the fields keep their texts")
    app = start_program()
    places = app.places
    places.select_all_and_type("x", "60")  # about 10^14 calls: it would run for days
    places.click("Berechnen", Q)
    until("Q(60) to start", 5, app.calculation_running)
    xdotool("key", "Escape")
    expect("Edit5 after the cancelled Q(60)", "Ergebnis Q(x)", "q")
    places.select_all_and_type("x", "20")
    places.click("Berechnen", Q)
    expect("Edit5 after Q(20), right after cancelling", "Ergebnis Q(x)", "12")

    step("the close box during a long calculation ends the program with exit code 0")
    places.select_all_and_type("x", "60")
    places.click("Berechnen", Q)
    until("Q(60) to start before the close", 5, app.calculation_running)
    if not app.running():
        raise Failure("the program ended during the calculation")
    closed_at = time.monotonic()
    subprocess.run([wm_close, app.main], timeout=10, check=True)
    code = app.wait_for_exit(10, "its window was closed during a calculation")
    ended_at = time.monotonic()
    if code != 0:
        raise Failure(f"the program exited with {session.describe_exit(code)} after a close during a calculation")
    print(f"closed during a calculation: ended after {(ended_at - closed_at) * 1000:.0f} ms")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
