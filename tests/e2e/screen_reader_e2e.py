# SPDX-License-Identifier: MIT
"""What a blind user hears: the real screen reader Orca, speaking through
speech-dispatcher into a file instead of a sound card, while the program runs
in a private X server under openbox, with a private D-Bus session, its
accessibility bus and a home of its own.

Each step of the table below does what a user does with the keyboard and
names the words Orca must speak for it (and the words it must speak exactly
once, or not at all).

Usage: screen_reader_e2e.py PROGRAM

Orca's launcher refuses to start while another Orca of the same user runs,
and ends every other one when asked to replace it; this test runs Orca's
entry point itself under a name of its own, so that it neither collides with
nor stops the Orca of a parallel test or of the user. Every wait is bounded,
the whole run too; every process started is stopped at the end, those the
D-Bus session starts on demand too.
"""

import os
import sys
import time

import session
from session import Failure, remaining, step, xdotool

TOTAL_SECONDS = 160
MAIN_TITLE = "Ackermann und Hofstadter"

# What a user does and what Orca must say for it: keys (xdotool's names, or
# "type:" and a text), words each said in some utterance, words said exactly
# once, words never said. Orca speaks English here; the program's texts are
# German. As a listener does, each step waits until Orca has fallen silent,
# and what a step checks comes from its last key: on a busy machine Orca may
# speak a focus move late, after the next key, or cut off by it.
MESSAGE = "'n' ist kein gültiger Integerwert."
STEPS = [
    ("at start: the window and the focused button", [],
     ["Ackermann und Hofstadter frame", "Berechnen button"], [], []),
    ("Enter on Berechnen with the text n: the error box and its message, once", ["Return"],
     ["alert Fehler", MESSAGE], [MESSAGE], ["ackermann-und-hofstadter"]),
    ("Enter on OK: the focus is back on Berechnen", ["Return"],
     ["Berechnen button"], [], []),
    ("Tab into n: its whole text", ["Tab"], ["n text", "n selected"], [], []),
    ("3 into n, Tab into m: its whole text", ["type:3", "Tab"], ["m text", "m selected"], [], []),
    ("4 into m, back to Berechnen", ["type:4", "shift+Tab", "shift+Tab"], ["Berechnen button"], [], []),
    ("Enter on Berechnen: the result, the focus staying", ["Return"],
     ["Ergebnis A(3, 4) = 125"], ["Ergebnis A(3, 4) = 125"], ["text."]),
    ("Tab to the result: the whole of it", ["Tab", "Tab", "Tab"],
     ["n text", "Ergebnis A(n, m) text", "125 selected"], [], []),
    ("Tab to Neu", ["Tab"], ["Neu button"], [], []),
    ("Enter on Neu: the move to the emptied field n", ["Return"], ["n text"], [], []),
    ("Tab into x: the Hofstadter panel by name", ["Tab", "Tab", "Tab", "Tab"],
     ["Hofstadter-Folge panel", "x text"], [], []),
    ("60 into x, Tab to Berechnen", ["type:60", "Tab"], ["Berechnen button"], [], []),
    # The time left comes with it once the work has counted a call, which on
    # a loaded machine may come after the band shows (as the band, it then
    # says none).
    ("Enter on Berechnen: the long calculation starts", ["Return"],
     ["Berechnung läuft", "Esc bricht ab"], [], ["Ergebnis"]),
    ("Escape: the calculation is cancelled", ["Escape"],
     ["Berechnung abgebrochen"], ["Berechnung abgebrochen"], ["Ergebnis"]),
]

# Moving by word and to a text's ends, in texts whose last word once froze
# the program for good: Qt 6.4's own answer to a screen reader's question for
# the word at a text's end never returned, and from then on Orca said nothing
# at all. Each text is typed into a field of its own (Tab selects the field's
# whole text, so typing replaces it), the caret then at its end; each key is
# a step that must be heard, and as every later step must be heard too, a key
# that froze the program fails them all. The field n is reached from the
# Hofstadter panel's Berechnen, where the table above leaves the focus.
WORD_FIELDS = [
    # tabs to the field, its name, the text typed, and as Orca says them: its
    # last word, the character that word starts with, its first character
    (4, "n", "125", "125", "=1", "=1"),
    (1, "m", "$2A", "2A", "=2", "dollar|=$"),
    (1, "Ergebnis A(n, m)", "a-b", "=b", "=b", "=a"),
    (2, "x", "-7", "7", "=7", "dash|=-"),
]
# What each key must make Orca say, from those. Orca 43 says the word alone
# for a move by word, the character at the caret for Home and "blank" at the
# end of the line for End, and the word with "selected" for a selection;
# Orca 48 reads them by the same rules (its say_word and say_character), but
# says a sign as itself where Orca 43 names it ("$" for "dollar", "-" for
# "dash"), and may name a sign with the word: so only the word's letters and digits are
# expected ("2A" of "$2A", "7" of "-7"), as substrings. On a loaded machine
# Qt hands a key on to the field when Orca is late in taking it, and Orca
# then reads the caret's move by word as a move by character: the character
# at the new caret (the word's first, or "blank" at the end) stands for the
# word then ("|" between them). A word or a character given with "=" must be
# a whole utterance ("b" alone is in "blank"). The key echo ("left control")
# is not expected: Orca 48 echoes modifiers otherwise.
WORD_KEYS = [
    ("Ctrl+Left from the end: back over the last word", "ctrl+Left",
     lambda word, start, first: [f"{word}|{start}"]),
    ("Ctrl+Right: forward over it again", "ctrl+Right", lambda word, start, first: [f"{word}|blank"]),
    ("Home: the first character", "Home", lambda word, start, first: [first]),
    ("End: the end of the line", "End", lambda word, start, first: ["blank"]),
    ("Shift+Ctrl+Left: the last word selected", "shift+ctrl+Left",
     lambda word, start, first: [word, "selected"]),
]
for tabs, field, text, *said_as in WORD_FIELDS:
    STEPS.append((f"Tab into {field}, type {text}", ["Tab"] * tabs + [f"type:{text}"], [f"{field} text"], [], []))
    for what, key, says in WORD_KEYS:
        STEPS.append((f"{text} in {field}, {what}", [key], says(*said_as), [], []))

# Where am I during a long calculation: Orca's key for it (KP_Enter in its
# desktop layout) reads the focused control with its description, which
# then tells where the calculation stands. Orca 43 says it in one utterance
# ("Berechnen push button Berechnung läuft: 0 %, noch etwa 23 min 39 s; Esc
# bricht ab."); Orca 48 may say the description on its own, so the words are
# expected each in some utterance. No notification may come with it: the
# words are the description's, not the announcement's at the start.
#
# Orca 45 and later (Debian 13's 48) read a description from the AT-SPI
# library's cache, which events renew: the program tells the focused control
# as focused again whenever the status changes, which Orca takes as nothing
# to say. "Berechnen button" comes once: no such renewal is spoken.
STEPS += [
    ("60 into x, Tab to Berechnen", ["ctrl+a", "type:60", "Tab"], ["Berechnen button"], [], []),
    ("Enter on Berechnen: Q(60) starts", ["Return"], ["Berechnung läuft"], [], ["Ergebnis"]),
    ("Where am I during the calculation: Berechnen and where it stands", ["KP_Enter"],
     ["Berechnen button", "Berechnung läuft", "Esc bricht ab"], ["Berechnen button", "Esc bricht ab"],
     ["notification", "Ergebnis"]),
    ("Escape: the calculation is cancelled", ["Escape"],
     ["Berechnung abgebrochen"], ["Berechnung abgebrochen"], ["Ergebnis"]),
]
STEP_SECONDS = 8
SILENT_STEPS = 3
QUIET_SECONDS = 0.7
SETTLE_LIMIT_SECONDS = 4

def heard(utterance):
    """One utterance as a listener takes it. speech-dispatcher 0.12 hands the
    module some texts in ISO 8859-1 rather than UTF-8; at-spi2-core 2.56 names
    the role of a push button "button", as a listener hears it either way."""
    try:
        text = utterance.decode("utf-8")
    except UnicodeDecodeError:
        text = utterance.decode("iso-8859-1")
    return text.strip().replace("push button", "button")


def said(words, utterances):
    """Whether the words are in one of the utterances; words that start with
    "=" must be one of them, whole; of words joined by "|", one."""
    if "|" in words:
        return any(said(alternative, utterances) for alternative in words.split("|"))
    if words.startswith("="):
        return words[1:] in utterances
    return any(words in u for u in utterances)


class Speech:
    """What Orca has said, read from the speech file."""

    def __init__(self, path):
        self.path = path
        self.mark = 0

    def all(self):
        try:
            with open(self.path, "rb") as file:
                data = file.read()
        except FileNotFoundError:
            return []
        return [heard(u) for u in data.split(session.SPEECH_SEPARATOR.encode())[:-1]]

    def since_mark(self):
        return self.all()[self.mark:]

    def set_mark(self):
        self.mark = len(self.all())

    def wait_for(self, expected, seconds):
        """Waits until every one of the words was said since the mark, or for
        at most `seconds`; returns what was said since the mark."""
        deadline = time.monotonic() + min(seconds, remaining())
        while time.monotonic() < deadline:
            heard = self.since_mark()
            if all(said(words, heard) for words in expected):
                return heard
            time.sleep(0.05)
        return self.since_mark()

    def settle(self):
        """Waits until nothing more has been said for a while (at most a few
        seconds); returns what was said since the mark."""
        quiet_since, count = time.monotonic(), len(self.all())
        deadline = time.monotonic() + min(SETTLE_LIMIT_SECONDS, remaining())
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = len(self.all())
            if now != count:
                quiet_since, count = time.monotonic(), now
            elif time.monotonic() - quiet_since >= QUIET_SECONDS:
                break
        return self.since_mark()


def start(name, program):
    """Xvfb under openbox, a private D-Bus session with its accessibility bus,
    speech-dispatcher speaking into a file, Orca, then the program: returns
    what Orca says from the program's start on, and the program's process."""
    session.begin(name, tools=("Xvfb", "xdotool", "dbus-daemon", "openbox", "speech-dispatcher"))
    session.private_home()

    step("starting Xvfb, openbox, a private D-Bus session and its accessibility bus")
    session.start_desktop(1280, 1024, window_manager=True)

    step("starting speech-dispatcher and Orca")
    spoken = os.path.join(session.work, "spoken")
    session.start_speech(spoken)
    speech = Speech(spoken)
    session.start_orca(lambda: bool(speech.all()))

    step("starting the program")
    speech.set_mark()
    return speech, session.launch(program).process


def press(speech, keys):
    """Once Orca has fallen silent, marks its speech and presses the keys
    (xdotool's names, or "type:" and a text), as a user types them."""
    speech.settle()
    speech.set_mark()
    for key in keys:
        if key.startswith("type:"):
            xdotool("type", "--delay", "50", "--", key[len("type:"):])
        else:
            xdotool("key", key)
        time.sleep(0.15)


def unheard(heard, expected, once, never):
    """What of a step was not heard as it should be: words not said, words
    not said exactly once, words said that should not be."""
    problems = [f"did not say \"{words}\"" for words in expected if not said(words, heard)]
    problems += [f"said \"{words}\" {count} times, not once" for words in once
                 for count in [sum(u.count(words) for u in heard)] if count != 1]
    problems += [f"said \"{words}\"" for words in never if any(words in u for u in heard)]
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: screen_reader_e2e.py PROGRAM", file=sys.stderr)
        return 2
    speech, app = start("screen-reader-e2e", os.path.abspath(sys.argv[1]))

    failures = []
    silent = 0  # steps in a row with nothing said at all
    for what, keys, expected, once, never in STEPS:
        step(what)
        if keys:
            press(speech, keys)
        if app.poll() is not None:
            raise Failure(f"the program ended with code {app.returncode}")
        heard = speech.wait_for(expected, STEP_SECONDS)
        if once:
            heard = speech.settle()
        print("    heard: " + " | ".join(heard), flush=True)
        problems = unheard(heard, expected, once, never)
        if problems:
            failures.append(f"{what}: " + "; ".join(problems))
            print("    FAILED: " + "; ".join(problems), flush=True)
        # Every step makes Orca say something: silence step after step is a
        # program (or an Orca) that no longer answers, and the steps left
        # would only wait out their time.
        silent = silent + 1 if not heard else 0
        if silent == SILENT_STEPS:
            raise Failure(f"Orca said nothing at all for {SILENT_STEPS} steps in a row, up to \"{what}\"; "
                          f"{len(failures)} steps were not heard as expected:\n  " + "\n  ".join(failures))
    if failures:
        raise Failure(f"{len(failures)} of {len(STEPS)} steps were not heard as expected:\n  " +
                      "\n  ".join(failures))
    return 0


def show_logs():
    """What the program wrote and what Orca said last, to tell a broken
    speech path from silence."""
    work = session.work
    if work is None:
        return
    for name, lines in (("app.log", 40), ("orca.log", 20)):
        path = os.path.join(work, name)
        if os.path.exists(path):
            with open(path, errors="replace") as log:
                tail = log.read().strip().splitlines()[-lines:]
            if tail:
                print(f"--- {name}:\n" + "\n".join(tail), file=sys.stderr)
    path = os.path.join(work, "orca-debug")
    if os.path.exists(path):
        with open(path, errors="replace") as log:
            spoken = [line.strip() for line in log if "SPEECH OUTPUT:" in line][-30:]
        print("--- Orca's last speech output:\n" + "\n".join(spoken), file=sys.stderr)


if __name__ == "__main__":
    session.total_seconds = TOTAL_SECONDS
    session.run(main, show_logs)
