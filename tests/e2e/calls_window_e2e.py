# SPDX-License-Identifier: MIT
"""The window of a calculation's calls, by keyboard alone and as assistive
technology finds it: A(2, 1) is calculated by keys, the result field's
context menu opened with Shift+F10 and its entry "Aufrufe anzeigen …" chosen
by keys; the window's tree is read over AT-SPI (names, levels), stepped with
the keys, and closed with Escape.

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

    step("A(2, 1) by keyboard: Berechnen has the focus at start")
    keys("Tab", "2", "Tab", "1", "shift+Tab", "shift+Tab", "Return")
    until("A(2, 1) = 5 in the result field", 10, lambda: text_of(result) == "5")
    if "Kontextmenü: Aufrufe anzeigen …" not in result.description:
        raise Failure(f"the result field describes itself as {result.description!r}")

    step("Shift+F10 on the result field opens its context menu with the entry")
    keys("Tab", "Tab", "Tab")  # Edit1, Edit2, Edit3
    until("the result field to have the focus", 5,
          lambda: result.getState().contains(pyatspi.STATE_FOCUSED))
    focused = []

    def listen(event):
        try:
            if event.detail1:
                focused.append((role(event.source), event.source.name, event.source))
        except Exception:  # the source may be gone already
            pass

    pyatspi.Registry.registerEventListener(listen, "object:state-changed:focused")
    keys("shift+F10")
    # The menu's items take the focus as the keys move through them; the
    # entry is the menu's last, where Up from the menu's start goes.
    keys("Up")

    def entry():
        for kind, name, accessible in focused:
            if kind == "ROLE_MENU_ITEM" and name == ENTRY:
                return accessible
        return None

    item = until(f"the menu's entry \"{ENTRY}\" to take the focus", 10, entry)
    if not item.getState().contains(pyatspi.STATE_ENABLED):
        raise Failure("the entry is not enabled after a result")
    keys("Return")

    def calls_window():
        for window in children_of(layout.application):
            if window.name == CAPTION:
                return window
        return None

    window = until(f"a window \"{CAPTION}\" on the bus", 15, calls_window)
    print(f"window role {role(window)}")

    def tree():
        found = [a for a in descendants(window) if role(a) in ("ROLE_TREE", "ROLE_TREE_TABLE")]
        return found[0] if len(found) == 1 else None

    view = until("the tree of calls", 10, tree)
    print(f"tree role {role(view)} name {view.name!r}")

    def items():
        found = []
        for accessible in descendants(view):
            if role(accessible) in ("ROLE_TREE_ITEM", "ROLE_TABLE_CELL"):
                try:
                    attributes = dict(a.split(":", 1) for a in accessible.getAttributes())
                except Exception:
                    attributes = {}
                found.append((accessible.name, role(accessible), accessible.description, attributes))
        return found

    print(items())
    keys("End")
    until("the last step", 5, lambda: len(items()) >= 14)
    for item_ in items():
        print(item_)
    keys("Escape")
    until("the window to close", 10, lambda: calls_window() is None)
    app.terminate()
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
