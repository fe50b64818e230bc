# SPDX-License-Identifier: MIT
"""The window of a calculation's calls, by keyboard alone and as assistive
technology finds it: A(2, 1) is calculated by keys; the result field's
context menu opens with the Menu key and with Shift+F10, and its entry
"Aufrufe anzeigen …" is chosen by keys; the window's tree is read over
AT-SPI (names, levels) while the keys step through the calls; Escape closes
it. Then the window once more at Xft.dpi 192 and with QT_SCALE_FACTOR=2: the
same size both ways, and about twice as large as at 96 dpi (its lengths
follow the text, some of them the style's metrics, each rounded on its own).

Usage: calls_window_e2e.py PROGRAM

Every wait polls for its condition and is bounded, the whole run too.
"""

import os
import sys

import session
from session import Failure, children_of, descendants, role, step, text_of, until, xdotool

TOTAL_SECONDS = 90
CAPTION = "Aufrufe von A(2, 1) = 5"
ENTRY = "Aufrufe anzeigen …"
NOTE = "Kontextmenü: Aufrufe anzeigen …"
# The tree of A(2, 1) in the order of its rows: each call with its value and
# its level (1 for the outermost).
NOT_YET = "noch nicht aufgerufen"
TREE = [("A(2, 1) = 5", 1), ("A(2, 0) = 3", 2), ("A(1, 1) = 3", 3), ("A(1, 0) = 2", 4), ("A(0, 1) = 2", 5),
        ("A(0, 2) = 3", 4), ("A(1, 3) = 5", 2), ("A(1, 2) = 4", 3), ("A(1, 1) = 3", 4), ("A(1, 0) = 2", 5),
        ("A(0, 1) = 2", 6), ("A(0, 2) = 3", 5), ("A(0, 3) = 4", 4), ("A(0, 4) = 5", 3)]


def keys(*names):
    xdotool("key", "--delay", "40", *names)


def main():
    if len(sys.argv) != 2:
        print("usage: calls_window_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    session.begin("calls-window-e2e", tools=("Xvfb", "xdotool", "dbus-daemon"))
    pyatspi = session.start_desktop(1920, 1080)
    app = session.start_window(pyatspi, program)
    layout = app.layout
    result = layout.control("Ergebnis A(n, m)")

    focused = []

    def listen(event):
        try:
            if event.detail1:
                focused.append((role(event.source), event.source.name, event.source))
        except Exception:  # the source may be gone already
            pass

    pyatspi.Registry.registerEventListener(listen, "object:state-changed:focused")

    step("A(2, 1) by keyboard: Berechnen has the focus at start")
    keys("Tab", "2", "Tab", "1", "shift+Tab", "shift+Tab", "Return")
    until("A(2, 1) = 5 in the result field", 10, lambda: text_of(result) == "5")
    if not result.description.endswith(". " + NOTE):
        raise Failure(f"the result field describes itself as {result.description!r}")

    def entry():
        for kind, name, accessible in focused:
            if kind == "ROLE_MENU_ITEM" and name == ENTRY:
                return accessible
        return None

    def menu_entry(key):
        """Opens the result field's context menu with `key` and goes to its
        last entry: the menu's items take the focus as the keys move
        through them, and Up from the menu's start goes to the last."""
        focused.clear()
        keys(key)
        keys("Up")
        item = until(f"the entry \"{ENTRY}\" of the menu {key} opens to take the focus", 10, entry)
        if not item.getState().contains(pyatspi.STATE_ENABLED):
            raise Failure(f"the entry of the menu {key} opens is not enabled after a result")
        return item

    step("the Menu key on the result field opens its context menu with the entry; Escape closes it")
    keys("Tab", "Tab", "Tab")  # Edit1, Edit2, Edit3
    until("the result field to have the focus", 5, lambda: result.getState().contains(pyatspi.STATE_FOCUSED))
    menu_entry("Menu")
    focused.clear()
    keys("Escape")
    until("the result field to have the focus again", 5,
          lambda: any(accessible == result for _, _, accessible in focused)
          or result.getState().contains(pyatspi.STATE_FOCUSED))

    step("Shift+F10 opens it too; Return on the entry opens the window of the calls")
    menu_entry("shift+F10")
    keys("Return")

    def calls_window():
        for window in children_of(layout.application):
            if window.name == CAPTION:
                return window
        return None

    window = until(f"a window \"{CAPTION}\" on the bus", 15, calls_window)
    if role(window) != "ROLE_DIALOG":
        raise Failure(f"the window of the calls is a {role(window)}")

    def one(what, condition):
        found = [a for a in descendants(window) if condition(a)]
        if len(found) != 1:
            raise Failure(f"{len(found)} {what} in the window, expected 1")
        return found[0]

    tree = one("trees", lambda a: role(a) in ("ROLE_TREE", "ROLE_TREE_TABLE"))
    if tree.name != "Aufrufe":
        raise Failure(f"the tree is named {tree.name!r}")
    stack = one("stacks", lambda a: role(a) == "ROLE_LIST" and a.name == "Aufrufstapel")

    def items():
        """The tree's items as a reader finds them: name and level (told in
        the description, "Tiefe 2", since Qt 6.4's bridge has no tree level)."""
        found = []
        for accessible in children_of(tree):
            if role(accessible) in ("ROLE_TREE_ITEM", "ROLE_TABLE_CELL"):
                level = accessible.description.split(",")[0]
                if not level.startswith("Tiefe "):
                    raise Failure(f"the item {accessible.name!r} describes itself as {accessible.description!r}")
                found.append((accessible.name, int(level[len("Tiefe "):])))
        return found

    def step_line():
        lines = [a.name for a in descendants(window) if role(a) == "ROLE_LABEL" and a.name.startswith("Schritt ")]
        return lines[0] if len(lines) == 1 else None

    def expect_tree(what, made):
        """The tree's rows: the first `made` as given, the rest the calls not
        yet made, each at its level."""
        expected = made + [(NOT_YET, level) for _, level in TREE[len(made):]]
        if items() != expected:
            raise Failure(f"{what} the tree holds {items()}, expected {expected}")

    step("at the first step the tree holds the outermost call, running; the tree has the focus")
    until("the tree to have the focus", 5, lambda: tree.getState().contains(pyatspi.STATE_FOCUSED)
          or any(name == "A(2, 1)" for _, name, _ in focused))
    expect_tree("at the first step", [("A(2, 1)", 1)])
    if step_line() != "Schritt 1 von 28: A(2, 1) wird aufgerufen":
        raise Failure(f"the step line says {step_line()!r}")

    step("Right steps: at step 13 A(1, 3) calls A(1, 2), three calls on the stack")
    keys(*["Right"] * 12)
    until("step 13", 10, lambda: step_line() == "Schritt 13 von 28: A(1, 3) ruft A(1, 2) auf")
    stacked = [a.name for a in children_of(stack)]
    if stacked != ["1: A(2, 1)", "2: A(1, 3)", "3: A(1, 2)"] or stack.description != "Tiefe 3":
        raise Failure(f"the stack holds {stacked}, described as {stack.description!r}")
    expect_tree("at step 13", [("A(2, 1)", 1), *TREE[1:6], ("A(1, 3)", 2), ("A(1, 2)", 3)])

    step("End goes to the last step: every call with its value at its level")
    keys("End")
    until("the last step", 10, lambda: step_line() == "Schritt 28 von 28: A(2, 1) gibt 5 zurück")
    expect_tree("at the last step", TREE)
    keys("Left", "Left")
    until("step 26", 10, lambda: step_line() == "Schritt 26 von 28: A(0, 4) gibt 5 zurück")

    step("Escape closes the window; the main window runs on")
    size_at_96 = session.geometry(calls_x_window())[2:]
    keys("Escape")
    until("the window of the calls to close", 10, lambda: calls_window() is None)
    if not app.running():
        raise Failure("the program ended with the window of the calls")
    app.terminate()

    step("at Xft.dpi 192 and with QT_SCALE_FACTOR=2 the window is the same, about twice as large")
    scaled = dict(os.environ, QT_SCALE_FACTOR="2")
    size_scaled = size_of_calls_window(pyatspi, program, scaled)
    session.set_dpi(192)
    size_at_192 = size_of_calls_window(pyatspi, program, None)
    if size_scaled != size_at_192:
        raise Failure(f"with QT_SCALE_FACTOR=2 the window is {size_scaled}, at 192 dpi {size_at_192}")
    for length_96, length_192 in zip(size_at_96, size_at_192):
        if not 1.6 <= length_192 / length_96 <= 2.4:
            raise Failure(f"at 192 dpi the window is {size_at_192}, at 96 dpi {size_at_96}: not twice as large")
    print(f"the window at 96 dpi {size_at_96}, at 192 dpi and QT_SCALE_FACTOR=2 {size_at_192}")
    return 0


def calls_x_window():
    """The X window of the calls window, once it shows."""
    def shown():
        found = session.x_text(["xdotool", "search", "--onlyvisible", "--name", "^Aufrufe von A"]).split()
        return found[0] if len(found) == 1 else None
    return until("the X window of the calls", 10, shown)


def size_of_calls_window(pyatspi, program, environment):
    """Starts the program, opens the calls window of A(2, 1) by keys and
    returns its size."""
    app = session.start_window(pyatspi, program, environment=environment)
    result = app.layout.control("Ergebnis A(n, m)")
    keys("Tab", "2", "Tab", "1", "shift+Tab", "shift+Tab", "Return")
    until("A(2, 1) = 5 in the result field", 10, lambda: text_of(result) == "5")
    keys("Tab", "Tab", "Tab")
    until("the result field to have the focus", 5, lambda: result.getState().contains(pyatspi.STATE_FOCUSED))
    keys("shift+F10")
    until("the menu", 5, lambda: len(session.x_text(["xdotool", "search", "--onlyvisible", "--pid",
                                                     str(app.pid)]).split()) > 1)
    keys("Up", "Return")
    size = session.geometry(calls_x_window())[2:]
    app.terminate()
    return size


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
