# SPDX-License-Identifier: MIT
"""What a blind user hears of the window of a calculation's calls: the real
screen reader Orca, speaking into a file, while the keyboard calculates
A(2, 1), opens the result field's context menu with Shift+F10, chooses
"Aufrufe anzeigen …" and steps through the calls.

Usage: calls_screen_reader_e2e.py PROGRAM

Runs on the harness of screen_reader_e2e.py (its speech file and its rules
for what counts as said); every wait is bounded, the whole run too.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader_e2e as reader  # noqa: E402
import session  # noqa: E402
from session import Failure, step  # noqa: E402

TOTAL_SECONDS = 120


def orca_major():
    """The major version of the Orca installed (its package's, since Orca
    itself may print its version only where it finds a display)."""
    found = re.match(r"(?:\d+:)?(\d+)", subprocess.run(["dpkg-query", "-W", "-f=${Version}", "orca"],
                                                       capture_output=True, text=True, timeout=30).stdout)
    return int(found.group(1)) if found else 0


# As the window opens, Orca 43 reads it whole: its name, the step's line and
# the tree. Orca 48 (Debian 13) says only the focused call with its level and
# state and the tree's description, not the window's name nor the step's line.
OPENED = (["Aufrufe von A(2, 1) = 5 dialog", "Schritt 1 von 28: A(2, 1) wird aufgerufen", "Aufrufe tree"]
          if orca_major() < 45 else ["A(2, 1)", "Tiefe 1, läuft", "Jeder Aufruf mit den Aufrufen"])

# What a user does and what Orca must say for it: keys, words each said in
# some utterance, words said exactly once, words never said (as in
# screen_reader_e2e.py).
STEPS = [
    ("at start: the focused button", [], ["Berechnen button"], [], []),
    ("A(2, 1) by keys", ["Tab", "type:2", "Tab", "type:1", "shift+Tab", "shift+Tab", "Return"],
     ["Ergebnis A(2, 1) = 5"], [], []),
    ("Tab to the result field: its description names the entry", ["Tab", "Tab", "Tab"],
     ["Ergebnis A(n, m) text", "Kontextmenü: Aufrufe anzeigen"], [], []),
    ("Shift+F10 and Up: the menu's last entry", ["shift+F10", "Up"], ["Aufrufe anzeigen"], [], []),
    ("Return on it: the window of the calls, its tree at the first step", ["Return"], OPENED, [], []),
    # Each step: the step's call as the tree's focused item, with its level
    # and state, then the step's sentence, once; the window is not read again.
    ("Right: the second step", ["Right"],
     ["A(2, 0)", "Tiefe 2, läuft", "A(2, 1) ruft A(2, 0) auf"], ["A(2, 1) ruft A(2, 0) auf"], ["Aufrufe von"]),
    ("Right to step 12", ["Right"] * 10, ["A(1, 3)", "A(2, 1) ruft A(1, 3) auf"], [], ["Aufrufe von"]),
    ("Right: step 13, A(1, 3) calls A(1, 2)", ["Right"],
     ["A(1, 2)", "Tiefe 3, läuft", "A(1, 3) ruft A(1, 2) auf"], ["A(1, 3) ruft A(1, 2) auf"], ["Aufrufe von"]),
    ("End: the last step", ["End"],
     ["A(2, 1) = 5", "Tiefe 1, gibt zurück", "A(2, 1) gibt 5 zurück"], ["A(2, 1) gibt 5 zurück"], ["Aufrufe von"]),
    ("Escape: back in the result field", ["Escape"], ["Ergebnis A(n, m) text"], [], ["Aufrufe von"]),
]


def main():
    if len(sys.argv) != 2:
        print("usage: calls_screen_reader_e2e.py PROGRAM", file=sys.stderr)
        return 2
    speech, app = reader.start("calls-screen-reader-e2e", os.path.abspath(sys.argv[1]))

    failures = []
    for what, keys, expected, once, never in STEPS:
        step(what)
        if keys:
            reader.press(speech, keys)
        if app.poll() is not None:
            raise Failure(f"the program ended with code {app.returncode}")
        heard = speech.wait_for(expected, reader.STEP_SECONDS)
        heard = speech.settle()
        print("    heard: " + " | ".join(heard), flush=True)
        problems = reader.unheard(heard, expected, once, never)
        if problems:
            failures.append(f"{what}: " + "; ".join(problems))
            print("    FAILED: " + "; ".join(problems), flush=True)
    if failures:
        raise Failure(f"{len(failures)} of {len(STEPS)} steps were not heard as expected:\n  " +
                      "\n  ".join(failures))
    return 0


if __name__ == "__main__":
    session.total_seconds = TOTAL_SECONDS
    session.run(main, reader.show_logs)
