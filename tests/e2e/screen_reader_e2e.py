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

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import session
from session import Failure, remaining, start, start_session_bus, start_x_server, step, until, xdotool

TOTAL_SECONDS = 100
MAIN_TITLE = "Ackermann und Hofstadter"
# Between two utterances in the speech file; it never occurs in a text.
SEPARATOR = "\x1e"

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
STEP_SECONDS = 8
QUIET_SECONDS = 0.7
SETTLE_LIMIT_SECONDS = 4

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(text)


def configure_speech(home, config, spoken):
    """speech-dispatcher with one output module, which appends every text it
    is given to `spoken`. The module loads only with a sound device, so the
    home has a silent one."""
    write(os.path.join(home, ".asoundrc"), "pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    # $DATA comes quoted for the shell's single quotes. The delimiter is a
    # character no text holds: the module would otherwise speak (and write)
    # each sentence on its own.
    write(os.path.join(config, "modules", "file.conf"),
          f"GenericExecuteSynth \"printf '%s{SEPARATOR}' '$DATA' >> {spoken}\"\n"
          "GenericDelimiters \"\x7f\"\n"
          "GenericMaxChunkLength 100000\n"
          "GenericStripPunctChars \"\"\n"
          "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
          "GenericLanguage \"de\" \"de\" \"utf-8\"\n"
          "AddVoice \"en\" \"MALE1\" \"file\"\n"
          "AddVoice \"de\" \"MALE1\" \"file\"\n")
    # speech-dispatcher 0.12 ends when it cannot open its log.
    os.makedirs(os.path.join(home, "speechd-log"), exist_ok=True)
    write(os.path.join(config, "speechd.conf"),
          "AddModule \"file\" \"sd_generic\" \"file.conf\"\n"
          "DefaultModule file\n"
          "AudioOutputMethod \"alsa\"\n"
          "SymbolsPreproc \"none\"\n"
          "LogLevel 3\n"
          f"LogDir \"{os.path.join(home, 'speechd-log')}\"\n")


ORCA_SETTINGS = {
    "enableSpeech": True,
    "enableKeyEcho": True,
    "enableBraille": False,
    "enableSound": False,
    "enableTutorialMessages": False,
    "verbalizePunctuationStyle": 3,  # none
    "speakNumbersAsDigits": False,
}

# Orca's entry point without the launcher's search for other Orcas.
ORCA_MAIN = """
import json, sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[2], "w")
from orca import orca
from orca import settings_manager
# Orca 43 (Debian 12) names them in camel case, Orca 48 (Debian 13) in snake case.
if hasattr(settings_manager, "get_manager"):
    manager = settings_manager.get_manager()
    prefs_dir = manager.get_prefs_dir
else:
    manager = settings_manager.getManager()
    prefs_dir = manager.getPrefsDir
manager.activate(sys.argv[1], json.loads(sys.argv[3]))
sys.path.insert(0, prefs_dir())
sys.exit(orca.main())
"""


def heard(utterance):
    """One utterance as a listener takes it. speech-dispatcher 0.12 hands the
    module some texts in ISO 8859-1 rather than UTF-8; at-spi2-core 2.56 names
    the role of a push button "button", as a listener hears it either way."""
    try:
        text = utterance.decode("utf-8")
    except UnicodeDecodeError:
        text = utterance.decode("iso-8859-1")
    return text.strip().replace("push button", "button")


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
        return [heard(u) for u in data.split(SEPARATOR.encode())[:-1]]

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
            if all(any(words in u for u in heard) for words in expected):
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


def main():
    if len(sys.argv) != 2:
        print("usage: screen_reader_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "openbox", "speech-dispatcher"):
        if shutil.which(tool) is None:
            raise Failure(f"{tool} is missing; scripts/deps.sh test installs it")

    session.adopt_orphans()
    work = session.work = tempfile.mkdtemp(prefix="screen-reader-e2e.")
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(home)
    os.mkdir(runtime, 0o700)
    session.isolated_environment(runtime, "SPEECHD_ADDRESS", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS")
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"), GSETTINGS_BACKEND="memory",
                      LANG="C.UTF-8", LC_ALL="C.UTF-8")

    step("starting Xvfb, openbox and a private D-Bus session")
    os.environ["DISPLAY"] = start_x_server(1280, 1024)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus()
    print(f"display {os.environ['DISPLAY']}", flush=True)
    start(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    step("starting speech-dispatcher and Orca")
    spoken = os.path.join(work, "spoken")
    config = os.path.join(home, "speechd")
    configure_speech(home, config, spoken)
    start(["speech-dispatcher", "-s", "-t", "0", "-C", config], stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    # Orca gives up on speech for good when the socket is not there yet.
    socket = os.path.join(runtime, "speech-dispatcher", "speechd.sock")
    until("speech-dispatcher to listen", 15, lambda: os.path.exists(socket))
    speech = Speech(spoken)
    orca_log = os.path.join(work, "orca.log")
    orca = start(["/usr/bin/python3", "-c", ORCA_MAIN, os.path.join(home, "orca"), orca_log,
                  json.dumps(ORCA_SETTINGS)],
                 stdout=open(os.path.join(work, "orca.out"), "w"), stderr=subprocess.STDOUT)
    until("Orca to say it has started", 30, lambda: speech.all() or orca.poll() is not None)
    if orca.poll() is not None:
        raise Failure(f"Orca ended at start with code {orca.returncode}")

    step("starting the program")
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(work, "app.log"), "w")
    speech.set_mark()
    app = start([program], env=environment, stdout=log, stderr=subprocess.STDOUT)

    failures = []
    for what, keys, expected, once, never in STEPS:
        step(what)
        if keys:
            speech.settle()
            speech.set_mark()
            for key in keys:
                if key.startswith("type:"):
                    xdotool("type", "--delay", "50", "--", key[len("type:"):])
                else:
                    xdotool("key", key)
                time.sleep(0.15)
        if app.poll() is not None:
            raise Failure(f"the program ended with code {app.returncode}")
        heard = speech.wait_for(expected, STEP_SECONDS)
        if once:
            heard = speech.settle()
        print("    heard: " + " | ".join(heard), flush=True)
        problems = [f"did not say \"{words}\"" for words in expected if not any(words in u for u in heard)]
        problems += [f"said \"{words}\" {count} times, not once" for words in once
                     for count in [sum(u.count(words) for u in heard)] if count != 1]
        problems += [f"said \"{words}\"" for words in never if any(words in u for u in heard)]
        if problems:
            failures.append(f"{what}: " + "; ".join(problems))
            print("    FAILED: " + "; ".join(problems), flush=True)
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
    for name, lines in (("app.log", 40), ("orca.out", 20)):
        path = os.path.join(work, name)
        if os.path.exists(path):
            with open(path, errors="replace") as log:
                tail = log.read().strip().splitlines()[-lines:]
            if tail:
                print(f"--- {name}:\n" + "\n".join(tail), file=sys.stderr)
    path = os.path.join(work, "orca.log")
    if os.path.exists(path):
        with open(path, errors="replace") as log:
            spoken = [line.strip() for line in log if "SPEECH OUTPUT:" in line][-30:]
        print("--- Orca's last speech output:\n" + "\n".join(spoken), file=sys.stderr)


if __name__ == "__main__":
    session.total_seconds = TOTAL_SECONDS
    session.run(main, show_logs)
