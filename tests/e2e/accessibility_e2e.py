# SPDX-License-Identifier: MIT
"""Reads the running program the way a screen reader does: over the
accessibility bus (AT-SPI), in a private X server and a private D-Bus session.

It checks the roles, names and descriptions of the window and its eleven
controls, the error box as an alert named "Fehler" that carries its message,
and that a new result sends the text change a screen reader listens for while
a failed or a cancelled calculation sends none.

Usage: accessibility_e2e.py PROGRAM

Every wait polls for its condition and is bounded, the whole run too. Every
process it starts is stopped when it ends, however it ends; the processes the
D-Bus session starts on demand (the accessibility bus and its registry) are
adopted by this script and stopped with the rest.
"""

import os
import subprocess
import sys
import time

import session
from session import (Failure, centre, descendants, extents, remaining, role, step, text_of,  # noqa: F401
                     until, xdotool)

TOTAL_SECONDS = 60
MAIN_TITLE = "Ackermann und Hofstadter"
# The error box's caption: the program title of the file
# ackermann-und-hofstadter, which this test runs.
PROGRAM_NAME = "ackermann-und-hofstadter"
BOX_TITLE = "ackermann-und-hofstadter"

# Role (the name of its AT-SPI enum value), name and description of each
# control, panel by panel, the heading first, as the tree holds them; and the
# name of the panel each is in.
CONTROLS = [
    ("ROLE_LABEL", "Ackermann-Funktion",
     "Überschrift des linken Bereichs, der die Ackermann-Funktion A(n, m) berechnet"),
    ("ROLE_TEXT", "n", "Erstes Argument der Ackermann-Funktion A(n, m), eine ganze Zahl"),
    ("ROLE_TEXT", "m", "Zweites Argument der Ackermann-Funktion A(n, m), eine ganze Zahl"),
    ("ROLE_PUSH_BUTTON", "Berechnen", "Berechnet die Ackermann-Funktion A(n, m) aus den Feldern n und m"),
    ("ROLE_PUSH_BUTTON", "Neu", "Leert die Felder der Ackermann-Funktion und setzt den Cursor in das Feld n"),
    ("ROLE_TEXT", "Ergebnis A(n, m)", "Hier steht nach dem Berechnen der Wert der Ackermann-Funktion A(n, m)"),
    ("ROLE_LABEL", "Hofstadter-Folge",
     "Überschrift des rechten Bereichs, der das Glied Q(x) der Hofstadter-Q-Folge berechnet"),
    ("ROLE_TEXT", "x", "Argument der Hofstadter-Folge Q(x), eine ganze Zahl"),
    ("ROLE_PUSH_BUTTON", "Berechnen", "Berechnet das Glied Q(x) der Hofstadter-Folge aus dem Feld x"),
    ("ROLE_PUSH_BUTTON", "Neu", "Leert die Felder der Hofstadter-Folge und setzt den Cursor in das Feld x"),
    ("ROLE_TEXT", "Ergebnis Q(x)", "Hier steht nach dem Berechnen das Glied Q(x) der Hofstadter-Folge"),
]
PANELS = ["Ackermann-Funktion"] * 6 + ["Hofstadter-Folge"] * 5
INITIAL_TEXTS = {"n": "n", "m": "m", "Ergebnis A(n, m)": "ackermann(n,m)", "x": "x", "Ergebnis Q(x)": "q"}


def by_name(controls):
    """The controls found in the window's order, by their names in CONTROLS,
    each name with the list of the controls that bear it, in that order."""
    found = {}
    for accessible, (_, name, _) in zip(controls, CONTROLS):
        found.setdefault(name, []).append(accessible)
    return found


def start_session(name, screen=(1920, 1080)):
    """Xvfb with a screen of `screen`'s size, a private D-Bus session and the
    accessibility bus, for a script called `name`; returns the pyatspi
    module."""
    session.begin(name, tools=("Xvfb", "xdotool", "dbus-daemon"))
    return session.start_desktop(*screen)


def start_program(program, pyatspi, environment=None):
    """Starts the program with the accessibility bridge on (on X11 unless
    `environment` says otherwise) and waits for its window and the eleven
    controls; returns the process, the application's node, the window's
    frame and the controls in the order of the layout."""
    step("starting the program with the accessibility bridge on")
    program = session.launch(program, environment=environment or dict(os.environ, QT_QPA_PLATFORM="xcb"),
                             platform=None)
    app = program.process
    desktop = pyatspi.Registry.getDesktop(0)

    def application():
        if app.poll() is not None:
            raise Failure(f"the program ended at start with code {app.returncode}")
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is None:
                continue
            for j in range(candidate.childCount):
                window = candidate.getChildAtIndex(j)
                if window is not None and window.name == MAIN_TITLE:
                    return candidate
        return None

    program_node = until(f"an application with a window \"{MAIN_TITLE}\" on the accessibility bus", 20, application)

    def controls_shown():
        windows = [w for w in (program_node.getChildAtIndex(i) for i in range(program_node.childCount))
                   if w is not None and w.name == MAIN_TITLE]
        if len(windows) != 1:
            return None
        found = [a for a in descendants(windows[0]) if role(a) in ("ROLE_LABEL", "ROLE_PUSH_BUTTON", "ROLE_TEXT")]
        return (windows[0], found) if len(found) == len(CONTROLS) else None

    frame, controls = until("the eleven controls in the window's tree", 10, controls_shown)
    return app, program_node, frame, controls


def main():
    if len(sys.argv) != 2:
        print("usage: accessibility_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if os.path.basename(program) != PROGRAM_NAME:
        raise Failure(f"the program must be a file named {PROGRAM_NAME}, for the error box's caption")
    pyatspi = start_session("accessibility-e2e")

    events = []

    def listen(event):
        try:
            events.append((event.type, role(event.source), event.source.name, event.any_data))
        except Exception as error:  # the source may be gone already
            events.append((event.type, None, None, str(error)))

    pyatspi.Registry.registerEventListener(listen, "object:text-changed", "window:activate")

    app, program_node, frame, controls = start_program(program, pyatspi)

    step("the window is a frame named by its caption")
    if role(frame) != "ROLE_FRAME":
        raise Failure(f"the main window's role is {role(frame)}, expected ROLE_FRAME")

    step("every control: role, name, description, text")
    seen = [(role(a), a.name, a.description) for a in controls]
    for index, (got, expected) in enumerate(zip(seen, CONTROLS)):
        if got != expected:
            raise Failure(f"control {index + 1} is {got}, expected {expected}")
    panels = [(role(a.parent), a.parent.name) for a in controls]
    if panels != [("ROLE_PANEL", name) for name in PANELS]:
        raise Failure(f"the controls are in the panels {panels}, expected {PANELS}")
    named = by_name(controls)
    for accessible, (kind, name, _) in zip(controls, CONTROLS):
        if kind == "ROLE_TEXT" and text_of(accessible) != INITIAL_TEXTS[name]:
            raise Failure(f"the field {name} shows \"{text_of(accessible)}\", expected \"{INITIAL_TEXTS[name]}\"")
    button1, button3 = named["Berechnen"]
    edit1, edit2, edit4 = named["n"][0], named["m"][0], named["x"][0]

    main_window = until("the X window of the program", 10,
                        lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{MAIN_TITLE}$"],
                                               timeout=10, capture_output=True, text=True).stdout.split())
    if len(main_window) != 1:
        raise Failure(f"{len(main_window)} X windows are named \"{MAIN_TITLE}\"")
    # Without a window manager nobody else gives the window the keyboard focus.
    xdotool("windowfocus", "--sync", main_window[0])
    until("the focus on Berechnen of the Ackermann panel at start", 10,
          lambda: button1.getState().contains(pyatspi.STATE_FOCUSED))

    def alert_with(message, how, since):
        def shown():
            for i in range(program_node.childCount):
                window = program_node.getChildAtIndex(i)
                if window is not None and role(window) == "ROLE_ALERT":
                    return window
            return None

        box = until(f"an alert after {how}", 15, shown)
        # Named by a word, since its caption, the program's file name, reads
        # badly when spoken; the caption stays the title.
        if box.name != "Fehler":
            raise Failure(f"the alert is named \"{box.name}\", expected \"Fehler\"")
        captions = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{BOX_TITLE}$"],
                                  timeout=10, capture_output=True, text=True).stdout.split()
        if len(captions) != 1:
            raise Failure(f"{len(captions)} visible X windows are captioned \"{BOX_TITLE}\", expected the box alone")
        if box.description != message:
            raise Failure(f"the alert describes itself as \"{box.description}\", expected \"{message}\"")
        labels = [a.name for a in descendants(box) if role(a) == "ROLE_LABEL"]
        if message not in labels:
            raise Failure(f"the alert holds the labels {labels}, none with \"{message}\"")
        until(f"the alert of {how} to be activated", 10,
              lambda: any(e[0] == "window:activate" and e[1] == "ROLE_ALERT" for e in events[since:]))
        return box

    def alert_closed(how):
        def gone():
            return not any(w is not None and role(w) == "ROLE_ALERT"
                           for w in (program_node.getChildAtIndex(i) for i in range(program_node.childCount)))
        until(f"the alert to close after {how}", 10, gone)

    def type_into(field, text):
        xdotool("mousemove", *centre(field), "click", "1")
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", "--", text)
        until(f"the field {field.name} to show \"{text}\"", 10, lambda: text_of(field) == text)

    def click(button):
        xdotool("mousemove", *centre(button), "click", "1")

    step("Enter on Berechnen at start: the alert reads the message for the text n")
    since = len(events)
    xdotool("key", "Return")
    alert_with("'n' ist kein gültiger Integerwert.", "Enter with the text n", since)
    xdotool("key", "Return")
    alert_closed("Enter")

    step("a stack overflow: the alert reads Stack-Überlauf")
    type_into(edit1, "-1")
    type_into(edit2, "3")
    since = len(events)
    click(button1)
    alert_with("Stack-Überlauf.", "n = -1", since)
    xdotool("key", "Escape")
    alert_closed("Escape")

    step("a cancelled Q(60): its progress bar shows, Escape stops it")
    type_into(edit4, "60")  # about 10^13 calls: it would run for hours

    def progress_bars():
        return [a for a in descendants(frame) if a.name == "Fortschritt der Berechnung"]

    click(button3)
    # Escape only once the calculation is seen running: on a busy machine the
    # click may be handled late, and an Escape before it would stop nothing.
    until("the progress bar of Q(60)", 15, lambda: progress_bars() or None)
    xdotool("key", "Escape")
    until("the progress bar gone after Escape", 10, lambda: not progress_bars())

    step("A(2, 3) and Q(10) send their text changes")
    type_into(edit1, "2")
    click(button1)
    type_into(edit4, "10")
    click(button3)

    def changes_of(name):
        return [(e[0], e[3]) for e in events if e[0].startswith("object:text-changed") and e[2] == name]

    until("the text change of the result 9", 15,
          lambda: ("object:text-changed:insert", "9") in changes_of("Ergebnis A(n, m)"))
    until("the text change of the result 6", 15,
          lambda: ("object:text-changed:insert", "6") in changes_of("Ergebnis Q(x)"))
    time.sleep(0.2)
    session.pump()
    # What came before the results would have been sent by the failed and
    # the cancelled calculations.
    for name, old, new in (("Ergebnis A(n, m)", "ackermann(n,m)", "9"), ("Ergebnis Q(x)", "q", "6")):
        expected = [("object:text-changed:delete", old), ("object:text-changed:insert", new)]
        if changes_of(name) != expected:
            raise Failure(f"the field {name} sent {changes_of(name)}, expected {expected}")
    print(f"text changes: {changes_of('Ergebnis A(n, m)')} {changes_of('Ergebnis Q(x)')}")

    step("the program ends when asked to")
    app.terminate()
    try:
        code = app.wait(timeout=min(10, remaining()))
    except subprocess.TimeoutExpired:
        raise Failure("the program still runs 10 s after SIGTERM")
    if code != 0:
        raise Failure(f"the program exited with code {code}")
    return 0


def show_program_output():
    path = os.path.join(session.work or "", "app.log")
    if session.work is not None and os.path.exists(path):
        with open(path) as log:
            output = log.read().strip()
        if output:
            print("--- program output:\n" + output, file=sys.stderr)


def run(main):
    """Runs a script's main under the clean-up and failure report of this
    one, and exits with its code."""
    session.total_seconds = TOTAL_SECONDS
    session.run(main, show_program_output)


if __name__ == "__main__":
    run(main)
