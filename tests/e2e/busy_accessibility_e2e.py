# SPDX-License-Identifier: MIT
"""What a screen reader or voice control does while a calculation runs starts
nothing and changes nothing: during A(4, 1), the accessibility action "press"
on the Hofstadter panel's Berechnen (with x = 60, and with x = abc, whose error
box could never be closed inside the wait) and a "set the text" on the field n
leave one progress band, no box and every field as it was; Escape then ends
the calculation, and a close during the next one ends the program with exit
code 0 within 1 s.

Usage: busy_accessibility_e2e.py PROGRAM WM_CLOSE

Reuses the private X server, D-Bus session and clean-up of
accessibility_e2e.py. Every wait is bounded, the whole run too.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_e2e as a11y  # noqa: E402
import session  # noqa: E402
from session import calculation_running  # noqa: E402
from accessibility_e2e import Failure, descendants, role, step, text_of, until, xdotool  # noqa: E402

PROGRESS_NAME = "Fortschritt der Berechnung"
# Long enough for a screen reader's "press" to click (a tenth of a second
# after it asks) and for anything that click would start to show.
SETTLE_SECONDS = 0.6


def main():
    if len(sys.argv) != 3:
        print("usage: busy_accessibility_e2e.py PROGRAM WM_CLOSE", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    wm_close = os.path.abspath(sys.argv[2])
    pyatspi = a11y.start_session("busy-accessibility-e2e")
    app, program_node, frame, controls = a11y.start_program(program, pyatspi)

    by_name = a11y.by_name(controls)
    button1, button3 = by_name["Berechnen"]
    edit1, edit2, edit4 = by_name["n"][0], by_name["m"][0], by_name["x"][0]
    edit5 = by_name["Ergebnis Q(x)"][0]

    main_window = until("the X window of the program", 10,
                        lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                                f"^{a11y.MAIN_TITLE}$"],
                                               timeout=10, capture_output=True, text=True).stdout.split())
    xdotool("windowfocus", "--sync", main_window[0])

    def set_text(field, text):
        field.queryEditableText().setTextContents(text)

    def press(button):
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i).lower() == "press":
                action.doAction(i)
                return
        raise Failure(f"the button {button.name} offers no press action")

    def progress_bars():
        return [a for a in descendants(frame) if a.name == PROGRESS_NAME]

    def alerts():
        return [w for w in (program_node.getChildAtIndex(i) for i in range(program_node.childCount))
                if w is not None and role(w) == "ROLE_ALERT"]

    def texts():
        return [text_of(field) for field in (edit1, edit2, edit4, edit5)]

    def start_a41():
        xdotool("mousemove", *a11y.centre(button1), "click", "1")
        until("A(4, 1) to run", 15, lambda: calculation_running(app.pid) and progress_bars())

    def nothing_changes(what, expected_texts):
        """For a while, one band, no box and the fields as they were."""
        deadline = time.monotonic() + SETTLE_SECONDS
        while time.monotonic() < deadline:
            session.pump()
            if alerts():
                raise Failure(f"an error box opened after {what}")
            if len(progress_bars()) != 1:
                raise Failure(f"{len(progress_bars())} progress bands after {what}, expected 1")
            if texts() != expected_texts:
                raise Failure(f"the fields show {texts()} after {what}, expected {expected_texts}")
            time.sleep(0.05)

    for x in ("60", "abc"):
        step(f"during A(4, 1) with x = {x}: press on Berechnen of Q and a new text for n change nothing")
        # At rest the same edits are taken.
        for field, text in ((edit1, "4"), (edit2, "1"), (edit4, x)):
            set_text(field, text)
            until(f"the field {field.name} to show {text}", 10, lambda: text_of(field) == text)
        before = texts()
        start_a41()
        press(button3)
        set_text(edit1, "7")
        nothing_changes(f"press and set text with x = {x}", before)

        step("Escape ends the calculation; nothing starts after it")
        xdotool("key", "Escape")
        until("A(4, 1) to end after Escape", 5, lambda: not calculation_running(app.pid) and not progress_bars())
        time.sleep(SETTLE_SECONDS)
        session.pump()
        if alerts() or progress_bars() or calculation_running(app.pid):
            raise Failure(f"something started after Escape with x = {x}")
        if texts() != before:
            raise Failure(f"the fields show {texts()} after Escape, expected {before}")

    step("a close during A(4, 1) ends the program with exit code 0 within 1 s")
    start_a41()
    subprocess.run([wm_close, main_window[0]], timeout=10, check=True)
    closed_at = time.monotonic()
    try:
        code = app.wait(timeout=5)
    except subprocess.TimeoutExpired:
        raise Failure("the program still runs 5 s after its window was closed during A(4, 1)")
    took = time.monotonic() - closed_at
    print(f"closed during A(4, 1): ended after {took * 1000:.0f} ms")
    if took > 1:
        raise Failure(f"the program took {took:.2f} s to end after the close")
    if code != 0:
        raise Failure(f"the program exited with code {code}")
    return 0


if __name__ == "__main__":
    a11y.run(main)
